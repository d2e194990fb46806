/*
 * Fills the table of system calls with the real ones, and builds the descriptor owner and the I/O
 * helpers on top of it. The helpers take the pointer from the table at each call, so a replaced
 * entry works at once, for descriptors already open too. Failures mostly come back as an errno
 * value with 0 for success, while ReadSome keeps the -1 of read.
 */
#include "platform/host/sys/sys_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qz::platform {
namespace {

// open is variadic, so its address does not fit the table's three-argument pointer; fcntl and
// ioctl are wrapped for the same reason.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int RealRename(const char* from, const char* to, unsigned flags) {
  // AT_FDCWD on both sides resolves relative paths as rename does.
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int RealStat(const char* path, struct stat* st) { return ::stat(path, st); }

int RealLstat(const char* path, struct stat* st) { return ::lstat(path, st); }

int RealStatvfs(const char* path, struct statvfs* st) { return ::statvfs(path, st); }

int RealFcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }

int RealIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

SysIo gSys{.read = &::read,
           .write = &::write,
           .opendir = &::opendir,
           .readdir = &::readdir,
           .closedir = &::closedir,
           .open = &RealOpen,
           .close = &::close,
           .fstat = &::fstat,
           .lseek = &::lseek,
           .mkdir = &::mkdir,
           .unlink = &::unlink,
           .rename = &RealRename,
           .link = &::link,
           .stat = &RealStat,
           .lstat = &RealLstat,
           .access = &::access,
           .realpath = &::realpath,
           .readlink = &::readlink,
           .statvfs = &RealStatvfs,
           .pipe2 = &::pipe2,
           .posix_spawn = &::posix_spawn,
           .waitpid = &::waitpid,
           .pread = &::pread,
           .pwrite = &::pwrite,
           .fcntl = &RealFcntl,
           .dup = &::dup,
           .dup2 = &::dup2,
           .fchmod = &::fchmod,
           .umask = &::umask,
           .poll = &::poll,
           .ioctl = &RealIoctl,
           .tcsetattr = &::tcsetattr,
           .getcwd = &::getcwd,
           .clock_gettime = &::clock_gettime};

}  // namespace

SysIo& Sys() { return gSys; }

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the very descriptor it is to keep.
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
  // Given up even when the close failed: Linux has usually freed the number by then, and a second
  // close could hit a file opened since.
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

int ReadAt(int fd, std::int64_t at, void* buf, std::size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    const ssize_t r = RetryEintr([&] { return gSys.pread(fd, p, n, static_cast<off_t>(at)); });
    if (r < 0) return errno;
    // End of file before `n` bytes; going on would loop without progress.
    if (r == 0) return EIO;
    p += r;
    // After 4 of 10 bytes at offset 100, the next read asks for 6 at 104.
    at += r;
    n -= static_cast<std::size_t>(r);
  }
  return 0;
}

int WriteAll(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = RetryEintr([&] { return gSys.write(fd, p, n); });
    if (w < 0) return errno;
    // No progress and no errno to report, so EIO ends the loop.
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

bool IsHostDirectory(const std::string& path, struct stat* st, int* error) {
  struct stat own {};
  // stat needs a buffer even when the caller wants no status.
  if (st == nullptr) st = &own;
  const bool there = gSys.stat(path.c_str(), st) == 0;
  if (error != nullptr) *error = there ? 0 : errno;
  return there && S_ISDIR(st->st_mode);
}

int ClearNonBlocking(int fd) {
  const int flags = gSys.fcntl(fd, F_GETFL, 0);
  // The flags are read first so that the others, such as O_APPEND, are written back unchanged.
  if (flags < 0 || gSys.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
  return 0;
}

int SetTerminalMode(int fd, int when, const termios& mode) {
  return RetryEintr([&] { return gSys.tcsetattr(fd, when, &mode); }) == 0 ? 0 : errno;
}

ssize_t ReadSome(int fd, void* buf, std::size_t n) {
  return RetryEintr([&] { return gSys.read(fd, buf, n); });
}

}  // namespace qz::platform
