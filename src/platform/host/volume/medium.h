// Media files as drives: a FAT image or an archive read in place, a
// read-only volume whose entries are the files of its drive. Nothing is extracted to the
// host's disk; a medium's entries are indexed once, its data read when a
// file is opened.
//
// Back ends: raw FAT12/FAT16 images (medium_fat.cpp) and what libarchive
// reads, ISO 9660 and archives (medium_archive.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/codes/dos_error.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/volume/volume.h"

namespace qz::platform {

class Medium : public ReadOnlyVolume, public std::enable_shared_from_this<Medium> {
 public:
  // `file`: the one descriptor of the medium file, opened once for the
  // run; every read of the back end goes through it (ReadAt).
  Medium(Fd file, std::int64_t fileSize, std::string hostFile, char letter);
  ~Medium() override = default;
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  IoCode List(std::string_view dir, const std::vector<VolumeEntry>*& entries) override;
  IoCode Find(std::string_view path, VolumeEntry& entry) override;
  FileId IdOf(const VolumeEntry& entry) const override { return FileId{IdDevice(), entry.key + 1}; }

  const std::string& HostFile() const { return hostFile_; }
  // The drive letter that damage reports name: the drive map sets it when
  // it takes a medium another check opened.
  void SetLetter(char letter) { letter_ = letter; }
  // Gives the medium file's descriptor back: for a probe that finds the
  // file is not its format, so that the next back end reads it.
  Fd TakeFile() { return std::move(file_); }
  // The device number of the FileIds of its entries (entry key + 1 as the
  // inode): one of its own for each medium, never a host device's.
  std::uint64_t IdDevice() const { return ~std::uint64_t{0} - serial_; }

  // One line on standard error, once per medium and text: the drive, the
  // medium file, the DOS name `where` (a path below the root) and `what`
  // is wrong. For the full-screen programs it waits for the terminal to
  // be restored.
  void Damage(std::string_view where, std::string_view what);

 protected:
  // The entries of the directory `dir` (an entry with kAttrDirectory, or
  // the root with key 0); `where` is its path, for reports.
  virtual IoCode ReadDir(const VolumeEntry& dir, std::string_view where, std::vector<VolumeEntry>& out) = 0;
  virtual IoCode OpenEntry(const VolumeEntry& file, std::string_view where, std::unique_ptr<VolumeFile>& out) = 0;
  IoCode OpenForReading(std::string_view path, const VolumeEntry& entry, std::unique_ptr<VolumeFile>& file) final;

  // Reads exactly `n` bytes at `at`, inside the medium file: false past
  // its end or on a failing read.
  bool ReadAt(std::int64_t at, void* buf, std::size_t n) const;
  int FileDescriptor() const { return file_.Get(); }
  std::int64_t FileSize() const { return fileSize_; }

 private:
  // Walks `path` from the root to the entry it names.
  IoCode Walk(std::string_view path, VolumeEntry& entry);
  IoCode Entries(const VolumeEntry& dir, std::string_view where, const std::vector<VolumeEntry>*& entries);

  Fd file_;
  std::int64_t fileSize_;
  std::string hostFile_;
  char letter_;
  std::uint64_t serial_;
  std::map<std::uint64_t, std::vector<VolumeEntry>> dirs_;  // by the directory's key
  std::set<std::string> reported_;
};

// Where the lines of Damage go: standard error at once by default; the
// program frame sends them after the end of the full screen.
void SetMediumReport(void (*report)(const std::string& line));

// Whether `name` (code page 437, a..z upper-cased) is a DOS 8.3 name: one
// to eight characters, optionally a point and one to three more, none of
// them a control byte, a blank or one of "*+,/:;<=>?[\]|. A name with a
// leading point (a hidden host name) counts by the rest.
bool IsShortName(std::string_view name);

// Opens host file `hostFile` as the medium of drive `letter`: null when it
// is no medium this layer reads, with `why` (German) saying what is wrong
// with it, or empty for a file that is no image or archive at all.
std::shared_ptr<Medium> OpenMedium(const std::string& hostFile, char letter, std::string& why);

// The back ends, over an open descriptor of the medium file of `size`
// bytes (which they keep when it is theirs, else hand back in `fd`), asked
// in turn: each tells whether the file is its format and takes it, or
// leaves it.
std::shared_ptr<Medium> OpenFatImage(Fd& fd, std::int64_t size, const std::string& hostFile, char letter,
                                     std::string& why);
std::shared_ptr<Medium> OpenArchive(Fd& fd, std::int64_t size, const std::string& hostFile, char letter,
                                    std::string& why);

}  // namespace qz::platform
