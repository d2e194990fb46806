// A DOS volume: what a drive letter is, whatever holds it (a host folder,
// a FAT image, an archive, a CD image). Paths are below the volume's root,
// names separated by backslashes, in any case ("" is the root); the volume
// knows no drive letters. Every answer is a DOS code.
//
// Back ends: the media files (medium.h, a ReadOnlyVolume each). Folders
// are still reached through the drive map's host paths (drives.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host/codes/dos_error.h"
#include "platform/host/sys/file_id.h"

namespace qz::platform {

enum class OpenMode {
  kRead,       // read only
  kWrite,      // write only
  kReadWrite,  // the default mode of a byte file; refused on read-only files
};

// The names of a backslash path, in order; empty ones (a leading, a
// doubled or a closing backslash) are none. They view `path`.
std::vector<std::string_view> PathNames(std::string_view path);

struct VolumeEntry {
  std::string name;       // the 8.3 name, code page 437, a..z upper-cased
  std::uint8_t attr = 0;  // FileAttr bits as the volume stores them
  std::int64_t size = 0;  // bytes of a file; 0 for a directory
  // The back end's own number of the entry, unique within the volume; the
  // root directory is 0.
  std::uint64_t key = 0;
  std::uint16_t date = 0;  // DOS packed date and time, 0 when not known
  std::uint16_t time = 0;
};

// An open file of a volume.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  // Reads up to n bytes from the position on; `got` 0 at the end. Damage
  // met on the way gives 100 (and its report).
  virtual IoCode Read(void* buf, std::size_t n, std::size_t& got) = 0;
  virtual IoCode Seek(std::int64_t pos) = 0;
  // Writes at the position; a file of a read-only volume answers 150.
  virtual IoCode Write(const void* buf, std::size_t n, std::size_t& put) {
    (void)buf;
    (void)n;
    put = 0;
    return kWriteProtected;
  }
};

class Volume {
 public:
  virtual ~Volume() = default;

  // The entries of directory `dir`, in the volume's order, "." and ".."
  // left out: 0, 3 when there is no such directory, 100 on damage. Valid
  // until the next call.
  virtual IoCode List(std::string_view dir, const std::vector<VolumeEntry>*& entries) = 0;
  // The entry `path` names ("" the root, a directory): 0, 2 when its last
  // name is missing, 3 when a directory on the way is, 100 on damage.
  virtual IoCode Find(std::string_view path, VolumeEntry& entry) = 0;
  // Opens the file `path` names: 5 for a directory or, for writing, a
  // read-only file. `size` and `id` describe what was opened.
  virtual IoCode Open(std::string_view path, OpenMode mode, std::unique_ptr<VolumeFile>& file, std::int64_t& size,
                      FileId& id) = 0;
  // The identity of entry `entry` of this volume.
  virtual FileId IdOf(const VolumeEntry& entry) const = 0;

  // The changes: a new or emptied file open for writing, a directory made
  // or removed, a file deleted or renamed within the volume.
  virtual IoCode Create(std::string_view path, std::unique_ptr<VolumeFile>& file) = 0;
  virtual IoCode MakeDir(std::string_view path) = 0;
  virtual IoCode RemoveDir(std::string_view path) = 0;
  virtual IoCode Delete(std::string_view path) = 0;
  virtual IoCode Rename(std::string_view from, std::string_view to) = 0;
  // The bytes that can still be written.
  virtual std::int64_t FreeSpace() = 0;

  // Whether directory `dir` lies within the tree of directory `tree`
  // (both paths of this volume, a closing backslash aside): the check
  // that keeps a copy out of its own source.
  static bool Within(std::string_view dir, std::string_view tree);
};

// A volume nothing can be written to (a medium file read in place): every
// change answers 150 here, in one place; opening for writing answers 5
// for a read-only file, as DOS checks the attribute first, else 150.
class ReadOnlyVolume : public Volume {
 public:
  IoCode Open(std::string_view path, OpenMode mode, std::unique_ptr<VolumeFile>& file, std::int64_t& size,
              FileId& id) final;
  IoCode Create(std::string_view, std::unique_ptr<VolumeFile>&) final { return kWriteProtected; }
  IoCode MakeDir(std::string_view) final { return kWriteProtected; }
  IoCode RemoveDir(std::string_view) final { return kWriteProtected; }
  IoCode Delete(std::string_view) final { return kWriteProtected; }
  IoCode Rename(std::string_view, std::string_view) final { return kWriteProtected; }
  std::int64_t FreeSpace() final { return 0; }

 protected:
  // Opens file entry `entry` (found under `path`) for reading.
  virtual IoCode OpenForReading(std::string_view path, const VolumeEntry& entry, std::unique_ptr<VolumeFile>& file) = 0;
};

}  // namespace qz::platform
