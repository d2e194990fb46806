// Which host file a name or an open file is: device and inode, so that two
// names of one file (a hard link, a symlink, two drives over one folder, a
// root spelled with "/./" or "//") are seen to be one.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace qz::platform {

struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const FileId&) const = default;
};
// The FileId of what `st` describes.
inline FileId FileIdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace qz::platform
