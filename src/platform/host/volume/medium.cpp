/*
 * Resolves DOS paths inside a read-only media file and chooses the back end that reads it.
 * OpenMedium opens the host file and offers the one descriptor first to the FAT reader, then to
 * the archive reader. List and Find both go through Walk, which steps down from the root by way of
 * Entries; a directory that was read successfully stays in memory for the medium's life.
 */
#include "platform/host/volume/medium.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/codes/file_attr.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/user_text.h"

namespace qz::platform {
namespace {

// One target for all media; passing null to SetMediumReport puts this default back.
void (*gReport)(const std::string&) = ReportOnStandardError;

std::uint64_t NextSerial() {
  static std::uint64_t serial = 0;
  // Counts from 1, so the first medium's IdDevice is 2^64 - 2 and each later one is one lower.
  return ++serial;
}

bool ShortPart(std::string_view part, std::size_t most) {
  if (part.empty() || part.size() > most) return false;
  constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]| .";
  return std::none_of(part.begin(), part.end(), [&](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control bytes.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || kForbidden.find(c) != std::string_view::npos;
  });
}

// `path` as reports name it: upper-cased, single backslashes between names.
std::string CleanPath(std::string_view path) {
  std::string out;
  for (const std::string_view name : PathNames(path)) {
    if (!out.empty()) out += '\\';
    out += UpperAscii(name);
  }
  return out;
}

}  // namespace

void SetMediumReport(void (*report)(const std::string& line)) { gReport = report != nullptr ? report : ReportOnStandardError; }

bool IsShortName(std::string_view name) {
  // Only one leading point goes: ".bashrc" is judged as "bashrc" and passes, while "..a" keeps an
  // empty first part and fails.
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return ShortPart(name, 8);
  // A second point fails because ShortPart forbids it ("a.b.c"), and a trailing one because the
  // extension is empty.
  return ShortPart(name.substr(0, dot), 8) && ShortPart(name.substr(dot + 1), 3);
}

Medium::Medium(Fd file, std::int64_t fileSize, std::string hostFile, char letter)
    : file_(std::move(file)), fileSize_(fileSize), hostFile_(std::move(hostFile)), letter_(letter),
      serial_(NextSerial()) {}

bool Medium::ReadAt(std::int64_t at, void* buf, std::size_t n) const {
  // Compares `n` with the bytes left instead of computing at + n, which could overflow: of 1000
  // bytes, 10 at 990 pass and 11 fail.
  if (at < 0 || at > fileSize_ || static_cast<std::int64_t>(n) > fileSize_ - at) return false;
  return platform::ReadAt(file_.Get(), at, buf, n) == 0;
}

void Medium::Damage(std::string_view where, std::string_view what) {
  std::string line = std::string("Laufwerk ") + letter_ + ": (" + hostFile_ + "): ";
  line += where.empty() ? std::string("\\") : Cp437ToUtf8("\\" + std::string(where));
  line += ": ";
  line += what;
  // The whole line is the key, drive letter included, so the same damage is reported anew after
  // SetLetter changes the letter.
  if (reported_.insert(line).second) gReport(line);
}

IoCode Medium::Entries(const VolumeEntry& dir, std::string_view where, const std::vector<VolumeEntry>*& entries) {
  auto it = dirs_.find(dir.key);
  if (it == dirs_.end()) {
    std::vector<VolumeEntry> read;
    // A failed read is not kept, so the next call tries the directory again.
    if (const IoCode code = ReadDir(dir, where, read); code != kOk) return code;
    it = dirs_.emplace(dir.key, std::move(read)).first;
  }
  // The pointer stays good while other directories are added, since a std::map does not move its
  // elements.
  entries = &it->second;
  return kOk;
}

IoCode Medium::Walk(std::string_view path, VolumeEntry& entry) {
  entry = VolumeEntry{};
  entry.attr = kAttrDirectory;
  // Keys of the directories from the root (0) down to the current one, to detect a loop.
  std::vector<std::uint64_t> passed{0};
  std::string where;
  const std::vector<std::string_view> names = PathNames(path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if ((entry.attr & kAttrDirectory) == 0) return kPathNotFound;
    const std::vector<VolumeEntry>* entries = nullptr;
    if (const IoCode code = Entries(entry, where, entries); code != kOk) return code;
    // Only the wanted name is folded here, so a back end has to deliver its names upper-cased.
    const std::string wanted = UpperAscii(names[i]);
    const auto found = std::find_if(entries->begin(), entries->end(),
                                    [&](const VolumeEntry& e) { return e.name == wanted; });
    // For A\B\C, a missing C is a missing file, but a missing A or B is a missing path.
    if (found == entries->end()) return i + 1 == names.size() ? kFileNotFound : kPathNotFound;
    if (!where.empty()) where += '\\';
    where += found->name;
    if ((found->attr & kAttrDirectory) != 0) {
      // A directory that is one of those it lies in would make the tree
      // endless.
      if (std::find(passed.begin(), passed.end(), found->key) != passed.end()) {
        Damage(where, "Verzeichnis enth\u00e4lt sich selbst");
        return kReadError;
      }
      passed.push_back(found->key);
    }
    entry = *found;
  }
  return kOk;
}

IoCode Medium::List(std::string_view dir, const std::vector<VolumeEntry>*& entries) {
  VolumeEntry d;
  // The argument names a directory, so even a missing last name counts as a missing path.
  if (const IoCode code = Walk(dir, d); code != kOk) return code == kFileNotFound ? kPathNotFound : code;
  if ((d.attr & kAttrDirectory) == 0) return kPathNotFound;
  return Entries(d, CleanPath(dir), entries);
}

IoCode Medium::Find(std::string_view path, VolumeEntry& entry) { return Walk(path, entry); }

IoCode Medium::OpenForReading(std::string_view path, const VolumeEntry& entry, std::unique_ptr<VolumeFile>& file) {
  return OpenEntry(entry, CleanPath(path), file);
}

std::shared_ptr<Medium> OpenMedium(const std::string& hostFile, char letter, std::string& why) {
  // The file type is known only after fstat, so O_NONBLOCK keeps the open from waiting on a FIFO
  // and O_NOCTTY keeps a terminal from becoming the controlling one.
  Fd fd(Sys().open(hostFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0));
  if (!fd.IsOpen()) {
    why = errno == ENOENT ? "nicht vorhanden" : "nicht lesbar";
    return nullptr;
  }
  struct stat st {};
  if (Sys().fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "keine Datei";
    return nullptr;
  }
  if (st.st_size == 0) {
    why = "leere Datei";
    return nullptr;
  }
  std::string fatWhy;
  if (auto fat = OpenFatImage(fd, st.st_size, hostFile, letter, fatWhy)) return fat;
  if (auto archive = OpenArchive(fd, st.st_size, hostFile, letter, why)) return archive;
  // A FAT image whose structure is broken says what is wrong with it; any
  // other file is simply not a medium (nothing more to say).
  why = fatWhy;
  return nullptr;
}

}  // namespace qz::platform
