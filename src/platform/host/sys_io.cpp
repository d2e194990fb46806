/*
 * Holds the one table of system calls and the helpers built on it. Sys hands out the table itself
 * by reference, so a replaced entry takes effect at once for Fd, WriteAll, ReadSome and
 * IsHostDirectory. ClearNonBlocking and SetTerminalMode call the system directly and are not
 * affected by the table.
 */
#include "platform/host/sys_io.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qz::platform {
namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int RealRename(const char* from, const char* to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }

int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }

int RealStatvfs(const char* path, struct statvfs* st) { return ::statvfs(path, st); }

// Entries are matched by position, so their order must follow SysIo; swapping two of the same
// type, such as RealStat and RealLstat, would still compile.
SysIo gSys{&::read,     &::write,    &::opendir,  &::readdir, &::closedir, &RealOpen,    &::close,
           &::fstat,    &::lseek,    &::mkdir,    &::unlink,  &RealRename, &::link,      &RealStat,
           &RealLstat,  &::access,   &::realpath, &::readlink, &RealStatvfs, &::pipe2,   &::posix_spawn,
           &::waitpid};

}  // namespace

SysIo& Sys() { return gSys; }

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.Release();
  }
  return *this;
}

Fd::~Fd() { Close(); }

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Fd::Close() {
  if (fd_ < 0) return 0;
  const int rc = Sys().close(fd_);
  // Forgotten even when close failed, so the destructor does not close a number that may since
  // belong to another file.
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

int WriteAll(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = gSys.write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: without an error here the loop would spin.
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

bool IsHostDirectory(const std::string& path, struct stat* st, int* error) {
  struct stat own {};
  if (st == nullptr) st = &own;
  const bool there = gSys.stat(path.c_str(), st) == 0;
  if (error != nullptr) *error = there ? 0 : errno;
  return there && S_ISDIR(st->st_mode);
}

int ClearNonBlocking(int fd) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

int SetTerminalMode(int fd, int when, const termios& mode) {
  while (::tcsetattr(fd, when, &mode) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

ssize_t ReadSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = gSys.read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

}  // namespace qz::platform
