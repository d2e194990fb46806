#include "platform/host/dos/drives.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/dos/dir_cache.h"
#include "platform/host/sys/file_id.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/dos/lpt.h"
#include "platform/host/volume/medium.h"
#include "platform/host/sys/sys_io.h"

namespace qz::platform {
namespace {

const DriveMap& (*gDriveMapSource)() = nullptr;


// The DOS name under which host entry `name` of host directory `dir` is
// seen: its own, or its alias.
std::string DosNameIn(const std::string& dir, const std::string& name) {
  bool isDirectory = false;
  if (const DirListing* listing = ListHostDir(dir, isDirectory)) {
    for (const DirEntryName& entry : listing->Names()) {
      if (entry.host == name) return entry.dos;
    }
  }
  return Utf8ToCp437(name);
}

// The identity of the directory that host path `path` names (symlinks
// followed), or nothing when it is none or cannot be looked at.
std::optional<FileId> DirIdOf(const std::string& path) {
  struct stat st {};
  if (Sys().stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FileIdOf(st);
}

}  // namespace


void SetDriveMapSource(const DriveMap& (*source)()) { gDriveMapSource = source; }

const DriveMap& Drives() {
  // Pre: the program frame has named the source (host.cpp does when the
  // program links it, which every program and test does).
  if (gDriveMapSource == nullptr) std::abort();
  return gDriveMapSource();
}

DosDevice DeviceOf(std::string_view dosPath) {
  // "PRN:" and "LPT1:" name the devices too.
  if (!dosPath.empty() && dosPath.back() == ':') dosPath.remove_suffix(1);
  const auto sep = dosPath.find_last_of("\\/:");
  std::string_view last = sep == std::string_view::npos ? dosPath : dosPath.substr(sep + 1);
  const auto dot = last.find('.');
  if (dot != std::string_view::npos) last = last.substr(0, dot);
  // Every device name has three or four letters.
  if (last.size() != 3 && last.size() != 4) return DosDevice::kNone;
  char upper[4];
  for (std::size_t i = 0; i < last.size(); ++i) upper[i] = UpperAsciiChar(last[i]);
  const std::string_view name(upper, last.size());
  if (name == "PRN") return DosDevice::kLpt1;
  if (const int port = LptPort(name); port >= 0) {
    return static_cast<DosDevice>(static_cast<int>(DosDevice::kLpt1) + port);
  }
  if (name == "NUL") return DosDevice::kNul;
  if (name == "CON") return DosDevice::kCon;
  return DosDevice::kNone;
}

namespace {

std::array<DriveSetting, 26> UncheckedDrives(const std::array<std::string, 26>& roots, const std::array<bool, 26>& taken) {
  std::array<DriveSetting, 26> drives;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    drives[i].root = roots[i];
    drives[i].set = taken[i];
  }
  return drives;
}

}  // namespace

DriveMap::DriveMap(const std::array<std::string, 26>& roots, const std::string& hostCwd,
                   const std::array<bool, 26>& taken, char startDrive)
    : DriveMap(UncheckedDrives(roots, taken), hostCwd, startDrive) {}

DriveMap::DriveMap(const std::array<DriveSetting, 26>& drives, const std::string& hostCwd, char startDrive) {
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const DriveSetting& drive = drives[i];
    const char letter = static_cast<char>('A' + i);
    roots_[i] = drive.root;
    taken_[i] = drive.set;
    media_[i] = drive.medium;
    if (media_[i] != nullptr) {
      media_[i]->SetLetter(letter);
      continue;
    }
    struct stat st {};
    if (roots_[i].empty() || drive.folder || Sys().stat(roots_[i].c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string why;
    media_[i] = OpenMedium(roots_[i], letter, why);
    if (media_[i] == nullptr) roots_[i].clear();
  }
  if (startDrive != 0 && IsMapped(startDrive)) {
    currentDrive_ = UpperAsciiChar(startDrive);
    return;
  }
  std::size_t restFrom = 0;
  if (const int held = DriveHolding(hostCwd, restFrom); held >= 0) {
    currentDrive_ = static_cast<char>('A' + held);
    std::string dir;
    for (char c : std::string_view(hostCwd).substr(restFrom)) dir += c == '/' ? '\\' : c;
    // assign, not = "\\": GCC 12 warns falsely (-Wrestrict) on that here.
    if (dir.empty()) dir.assign(1, '\\');
    currentDir_ = UpperAscii(Utf8ToCp437(dir));
    return;
  }
  // No drive holds the host directory: it becomes a drive of its own, so
  // that A: stays the medium and C: the hard disk the user set up.
  cwdOnNoDrive_ = true;
  currentDir_.assign(1, '\\');
  if (const int free = FreeLetter(); free >= 0) {
    placedLetter_ = currentDrive_ = static_cast<char>('A' + free);
    roots_[static_cast<std::size_t>(free)] = hostCwd;
    return;
  }
  for (std::size_t i = 0; i < 26; ++i) {
    if (!roots_[i].empty()) {
      currentDrive_ = static_cast<char>('A' + i);
      return;
    }
  }
}

int DriveMap::FreeLetter() const {
  for (std::size_t i = 2; i < 26; ++i) {
    if (roots_[i].empty() && !taken_[i]) return static_cast<int>(i);
  }
  return -1;
}

int DriveMap::DriveHolding(std::string_view hostDir, std::size_t& restFrom) const {
  while (hostDir.size() > 1 && hostDir.back() == '/') hostDir.remove_suffix(1);
  // The folders on the way, deepest first: hostDir itself, its parent, ...
  // "/"; the rest of the path below each begins where its spelling ends
  // (below "/" it is the whole path).
  std::vector<std::size_t> ends;
  for (std::size_t end = hostDir.size(); end > 1;) {
    ends.push_back(end);
    const auto slash = hostDir.rfind('/', end - 1);
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  ends.push_back(0);
  std::array<std::optional<FileId>, 26> rootIds;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (!roots_[i].empty() && media_[i] == nullptr) rootIds[i] = DirIdOf(roots_[i]);
  }
  // A root spelled as the folder is that folder (the host's current
  // directory has no link on its way); one spelled otherwise (with "/./",
  // "//" or through a link) is it when it is the same directory.
  for (const std::size_t end : ends) {
    const std::string spelled = end == 0 ? std::string("/") : std::string(hostDir.substr(0, end));
    std::optional<FileId> id;
    bool looked = false;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
      if (roots_[i].empty() || media_[i] != nullptr) continue;
      bool same = roots_[i] == spelled;
      if (!same && rootIds[i]) {
        if (!looked) id = DirIdOf(spelled);
        looked = true;
        same = id && *id == *rootIds[i];
      }
      if (same) {
        restFrom = end;
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

std::optional<std::string> DriveMap::DosPathOfHost(const std::string& hostPath, bool lastAsWritten, char& placed) {
  placed = 0;
  // A folder is found as itself (a drive's root is "X:\"), anything else
  // in the folder that holds it.
  HostParent parts = SplitHostPath(hostPath);
  if (!lastAsWritten && DirIdOf(hostPath)) parts = HostParent{hostPath, {}};
  char resolved[PATH_MAX];
  if (Sys().realpath(parts.dir.empty() ? "/" : parts.dir.c_str(), resolved) == nullptr) return std::nullopt;
  const std::string folder = resolved;
  std::size_t restFrom = 0;
  int held = DriveHolding(folder, restFrom);
  if (held < 0) {
    held = FreeLetter();
    if (held < 0) return std::nullopt;
    roots_[static_cast<std::size_t>(held)] = folder;
    placed = static_cast<char>('A' + held);
    restFrom = folder.size();
  }
  std::string dos = std::string(1, static_cast<char>('A' + held)) + ":";
  std::string at = restFrom == 0 ? std::string("/") : folder.substr(0, restFrom);
  std::string_view rest = std::string_view(folder).substr(restFrom);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (name.empty()) continue;
    dos += "\\" + DosNameIn(at, name);
    at = JoinHostPath(at, name);
  }
  if (!parts.name.empty()) dos += "\\" + (lastAsWritten ? Utf8ToCp437(parts.name) : DosNameIn(at, parts.name));
  if (dos.size() == 2) dos += '\\';
  return dos;
}

bool DriveMap::IsMapped(char letter) const {
  letter = UpperAsciiChar(letter);
  if (letter < 'A' || letter > 'Z') return false;
  return !roots_[static_cast<std::size_t>(letter - 'A')].empty();
}

const std::string& DriveMap::Root(char letter) const {
  static const std::string kNone;
  letter = UpperAsciiChar(letter);
  if (letter < 'A' || letter > 'Z') return kNone;
  return roots_[static_cast<std::size_t>(letter - 'A')];
}

Medium* DriveMap::MediumOf(char letter) const {
  letter = UpperAsciiChar(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  return media_[static_cast<std::size_t>(letter - 'A')].get();
}

Volume* DriveMap::VolumeOf(char letter) const { return MediumOf(letter); }

std::string DriveMap::CurrentDir(char letter) const {
  return UpperAsciiChar(letter) == currentDrive_ ? currentDir_ : "\\";
}

std::string DriveMap::Expand(std::string_view dosPath, bool upper) const {
  char drive = currentDrive_;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
    drive = UpperAsciiChar(dosPath[0]);
    dosPath.remove_prefix(2);
  }
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  const bool trailingSlash = !dosPath.empty() && isSeparator(dosPath.back());
  // "X:\" and the parts after it, each put on or, for "..", taken off the
  // end: the parts hold no backslash, so the last one starts behind the
  // last backslash.
  std::string out(1, drive);
  out += ":\\";
  const auto follow = [&](std::string_view rest) {
    while (!rest.empty()) {
      std::size_t end = 0;
      while (end < rest.size() && !isSeparator(rest[end])) ++end;
      const std::string_view part = rest.substr(0, end);
      rest.remove_prefix(end == rest.size() ? end : end + 1);
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (out.size() > kDosRootLength) out.resize(std::max(out.rfind('\\'), kDosRootLength));
        continue;
      }
      if (out.size() > kDosRootLength) out += '\\';
      for (const char c : part) out += upper ? UpperAsciiChar(c) : c;
    }
  };
  if (dosPath.empty() || !isSeparator(dosPath[0])) {
    follow(drive == currentDrive_ ? std::string_view(currentDir_) : std::string_view("\\"));
  }
  follow(dosPath);
  if (trailingSlash && out.size() > kDosRootLength) out += '\\';
  return out;
}

namespace {

// MatchHostEntry, telling also whether `dir` is a directory at all,
// whether its listing shows the entry a regular file, and, when nothing is
// found, the errno of a look at `dir` or a read of it that failed (a
// failing disk; 0 when the name is simply not there or `dir` is none).
std::optional<std::string> FindEntry(const std::string& dir, std::string_view dosName, bool& isDirectory,
                                     bool& knownRegular, int& failure) {
  knownRegular = false;
  failure = 0;
  int error = 0;
  if (const DirListing* listing = ListHostDir(dir, isDirectory, &error)) {
    const std::string* host = listing->Find(dosName);
    if (host == nullptr) return std::nullopt;
    knownRegular = listing->IsRegularFile(*host);
    return *host;
  }
  // Not there, no directory, or one that may be passed but not read:
  // nothing failed.
  const bool failed = error != 0 && error != ENOENT && error != ENOTDIR && error != EACCES && error != EPERM;
  if (!isDirectory) {
    if (failed) failure = error;
    return std::nullopt;
  }
  // A directory that may be passed but not read still opens the names
  // spelled exactly as on the host.
  const std::string exact = Cp437NameToHost(dosName);
  struct stat st {};
  if (Sys().lstat(JoinHostPath(dir, exact).c_str(), &st) == 0) return exact;
  if (failed) failure = error;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MatchHostEntry(const std::string& dir, std::string_view dosName) {
  bool isDirectory = false;
  bool knownRegular = false;
  int failure = 0;
  return FindEntry(dir, dosName, isDirectory, knownRegular, failure);
}

IoCode DriveMap::ToHost(std::string_view fullDosPath, bool mayCreate, std::string& hostPath) const {
  bool knownRegular = false;
  return ToHost(fullDosPath, mayCreate, hostPath, knownRegular);
}

IoCode DriveMap::ToHost(std::string_view fullDosPath, bool mayCreate, std::string& hostPath,
                        bool& knownRegular) const {
  knownRegular = false;
  if (fullDosPath.size() < 2 || fullDosPath[1] != ':') return kPathNotFound;
  const char drive = UpperAsciiChar(fullDosPath[0]);
  if (!IsMapped(drive)) return kInvalidDrive;
  if (MediumOf(drive) != nullptr) return kWriteProtected;
  const bool closingBackslash = fullDosPath.size() > kDosRootLength && fullDosPath.back() == '\\';
  if (fullDosPath.size() - (closingBackslash ? 1 : 0) > kMaxDosPath) return kPathNotFound;
  std::string host = Root(drive);
  std::string_view rest = fullDosPath.substr(2);
  const std::vector<std::string_view> parts = PathNames(rest);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    bool isDirectory = false;
    int failure = 0;
    auto name = FindEntry(host, parts[i], isDirectory, knownRegular, failure);
    if (!name) {
      // A folder that fails under the look is that failure, not a missing
      // name; a new name is still made as written.
      if (failure != 0 && !(last && mayCreate && isDirectory)) return DosErrorFromErrno(failure, IoOp::kRead);
      if (!isDirectory) return kPathNotFound;
      if (!last) return kPathNotFound;
      if (!mayCreate) return kFileNotFound;
      name = Cp437NameToHost(parts[i]);
    }
    host = JoinHostPath(host, *name);
  }
  hostPath = host;
  return kOk;
}

}  // namespace qz::platform
