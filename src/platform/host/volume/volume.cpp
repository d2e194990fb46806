/*
 * Splits backslash paths into names, compares directory paths for containment, and opens files of
 * read-only volumes by checking the entry from Find before OpenForReading supplies the reader.
 */
#include "platform/host/volume/volume.h"

#include "platform/host/codes/file_attr.h"

namespace qz::platform {

std::vector<std::string_view> PathNames(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const auto sep = path.find('\\');
    const std::string_view name = path.substr(0, sep);
    if (!name.empty()) names.push_back(name);
    // The last name has no separator after it; npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    path.remove_prefix(sep == std::string_view::npos ? path.size() : sep + 1);
  }
  return names;
}

bool Volume::Within(std::string_view dir, std::string_view tree) {
  if (!dir.empty() && dir.back() == '\\') dir.remove_suffix(1);
  if (!tree.empty() && tree.back() == '\\') tree.remove_suffix(1);
  // The backslash test keeps GAMES2 out of tree GAMES while GAMES\OLD is in; letter case must
  // already match.
  return tree.empty() || dir == tree ||
         (dir.size() > tree.size() && dir.substr(0, tree.size()) == tree && dir[tree.size()] == '\\');
}

IoCode ReadOnlyVolume::Open(std::string_view path, OpenMode mode, std::unique_ptr<VolumeFile>& file,
                            std::int64_t& size, FileId& id) {
  VolumeEntry entry;
  if (const IoCode code = Find(path, entry); code != kOk) return code;
  if ((entry.attr & kAttrDirectory) != 0) return kAccessDenied;
  // As on a write-protected floppy; a file marked read-only refuses
  // writing by its attribute first.
  if (mode != OpenMode::kRead) return (entry.attr & kAttrReadOnly) != 0 ? kAccessDenied : kWriteProtected;
  if (const IoCode code = OpenForReading(path, entry, file); code != kOk) return code;
  // Reached only on success, so a failed open leaves size and id as they were.
  size = entry.size;
  id = IdOf(entry);
  return kOk;
}

}  // namespace qz::platform
