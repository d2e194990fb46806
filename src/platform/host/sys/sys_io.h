// The system calls through which the files of the DOS side, the printer
// targets, the directory reads and the programs the printer ports start
// go, in one replaceable table, so that tests can make them fail the way
// disks, devices and the host do (EIO, ENOSPC, a read-only disk, a file
// that vanished, short writes, EINTR, no more processes) and count how
// often a directory is read. Tests replace calls inside a ScopedSys.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::platform {

struct SysIo {
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* st);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*mkdir)(const char* path, mode_t mode);
  int (*unlink)(const char* path);
  // rename(2) with the flags of renameat2 (RENAME_NOREPLACE).
  int (*rename)(const char* from, const char* to, unsigned flags);
  int (*link)(const char* from, const char* to);
  // The looks at entries: whether they are there, what kind, how large.
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*access)(const char* path, int mode);
  char* (*realpath)(const char* path, char* resolved);
  ssize_t (*readlink)(const char* path, char* buf, std::size_t n);
  int (*statvfs)(const char* path, struct statvfs* st);
  // The pipes and the children of the printer ports.
  int (*pipe2)(int fds[2], int flags);
  int (*posix_spawn)(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attr, char* const argv[], char* const envp[]);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  // Positioned reads and writes: the media images and archives.
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t at);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t at);
  // Descriptors and their modes: fcntl(2) with one integer argument.
  int (*fcntl)(int fd, int cmd, int arg);
  int (*dup)(int fd);
  int (*dup2)(int fd, int to);
  int (*fchmod)(int fd, mode_t mode);
  mode_t (*umask)(mode_t mask);
  int (*poll)(pollfd* fds, nfds_t n, int timeoutMs);
  // ioctl(2) with a pointer argument (FIONREAD, TIOCGWINSZ).
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*tcsetattr)(int fd, int when, const termios* mode);
  // getcwd(3) as glibc has it: a buffer of its own for a null one.
  char* (*getcwd)(char* buf, std::size_t n);
  int (*clock_gettime)(clockid_t clock, timespec* t);
};

SysIo& Sys();

// Calls of the table replaced for a scope, a test's: the calls found at
// its start are back at its end, whichever way the scope is left.
//   ScopedSys sys;
//   sys->read = &FailingRead;
class ScopedSys {
 public:
  ScopedSys() : saved_(Sys()) {}
  ScopedSys(const ScopedSys&) = delete;
  ScopedSys& operator=(const ScopedSys&) = delete;
  ~ScopedSys() { Sys() = saved_; }
  SysIo* operator->() const { return &Sys(); }

 private:
  SysIo saved_;
};

// A host descriptor that is closed when its owner goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd();
  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release();
  // Closes now; returns 0 or the errno of the close.
  int Close();

 private:
  int fd_ = -1;
};

// An open directory stream, read and closed through the table.
class DirStream {
 public:
  explicit DirStream(const std::string& path) : dir_(Sys().opendir(path.c_str())) {}
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (dir_ != nullptr) Sys().closedir(dir_);
  }
  bool IsOpen() const { return dir_ != nullptr; }
  int Descriptor() const { return ::dirfd(dir_); }
  // The next entry; null at the end or on a failure (errno tells them apart).
  const dirent* Next() { return Sys().readdir(dir_); }

 private:
  DIR* dir_;
};

// Calls `call` again for as long as it fails with EINTR (a signal came
// while it waited); returns what the last call returned, errno as it left
// it. Every retry after EINTR of the host layer is this one.
template <class Call>
auto RetryEintr(Call call) -> decltype(call()) {
  for (;;) {
    const auto r = call();
    if (!(r < 0 && errno == EINTR)) return r;
  }
}

// Reads exactly `n` bytes at offset `at` of `fd` through the table, again
// after EINTR and short reads: 0, EIO for an end of file before the last
// byte, or the errno of the failing read.
int ReadAt(int fd, std::int64_t at, void* buf, std::size_t n);

// Writes all of `n` bytes, retrying after EINTR and short writes.
// Returns 0 or the errno of the failure.
int WriteAll(int fd, const void* buf, std::size_t n);

// Whether host path `path` is a directory (symlinks followed); `st`, when
// given, receives its status, `error`, when given, the errno of a failed
// look (0 when the path is there, whatever it is).
bool IsHostDirectory(const std::string& path, struct stat* st = nullptr, int* error = nullptr);

// Makes the reads and writes of `fd` wait again (after an opening that
// must not block). Returns 0 or the errno of the failure.
int ClearNonBlocking(int fd);

// Sets a terminal's mode, again after EINTR (a signal may come while the
// output drains). Returns 0 or the errno of the failure.
int SetTerminalMode(int fd, int when, const termios& mode);

// Reads up to `n` bytes, retrying after EINTR. Returns the count or -1
// with errno set.
ssize_t ReadSome(int fd, void* buf, std::size_t n);

}  // namespace qz::platform
