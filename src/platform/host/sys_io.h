// The system calls through which the files of the DOS side, the printer
// targets and the directory reads go, in one replaceable table, so that
// tests can make them fail the way disks and devices do (EIO, ENOSPC, a
// read-only disk, a file that vanished, short writes, EINTR) and count
// how often a directory is read.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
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
};

SysIo& Sys();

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

// Restores the real system calls.
void ResetSys();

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
