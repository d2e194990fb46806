#include "common/paths.h"

#include "platform/host/dos/drives.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"

namespace qz {

std::uint8_t pathFindAttr = platform::kAttrAny;
platform::IoCode pathFindError = 0;

namespace {

platform::DirSearch pathSearch;
std::string pathFindDir;
std::string pathFindPattern;

// An empty name can mean the end of the walk or a failure; the stored code is what tells them
// apart.
std::string FoundName(platform::IoCode code) {
  pathFindError = code;
  if (code != platform::kOk) return {};
  // Within the DOS limit: the search passes over names past it.
  return pathFindDir + pathSearch.Current().name;
}

}  // namespace

void PathInit(std::uint8_t mask) {
  pathFindAttr = mask;
  pathFindError = 0;
  pathSearch = platform::DirSearch{};
  pathFindDir.clear();
  pathFindPattern.clear();
}

void PathSplit(std::string_view p, std::string& dir, std::string& name, std::string& ext) {
  // "C:\DIR\A.TXT" gives "C:\DIR\", "A" and ".TXT"; "C:A" gives "C:", "A" and no extension.
  const auto sep = p.find_last_of("\\:");
  const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
  dir = std::string(p.substr(0, nameStart));
  const std::string_view last = p.substr(nameStart);
  const auto dot = last.rfind('.');
  // Without a dot the count is npos, so the whole component becomes the name.
  name = std::string(last.substr(0, dot));
  ext = dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

platform::IoCode PathCheck(std::string_view p) {
  if (p.empty()) return platform::kPathNotFound;
  const std::string d = PathExpandDir(p);
  // Turns the drive letter into a number counted from 1: 'A' is 65 and gives 1, 'C' gives 3.
  const int driveNumber = static_cast<unsigned char>(d[0]) - 64;
  if (platform::DiskFree(driveNumber) == -1) return platform::kInvalidDrive;
  // Whether a search of every name there would find the path.
  platform::DirSearch probe;
  return probe.Probe(platform::Drives(), d);
}

std::string PathExpandDir(std::string_view p) {
  std::string full = platform::FullPath(p);
  if (full.empty() || full.back() != '\\') full += '\\';
  return full;
}

std::string PathExpandNoSlash(std::string_view p) {
  std::string full = platform::FullPath(p);
  if (!full.empty() && full.back() == '\\') full.pop_back();
  return full;
}

std::string PathDirOf(std::string_view p) {
  std::string dir, name, ext;
  PathSplit(platform::FullPath(p), dir, name, ext);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

std::string PathFindFirst(std::string_view p) {
  pathFindDir = PathDirOf(p);
  // Kept for PathFindFailedName, for a failure that comes before there is an entry to name.
  pathFindPattern = platform::FullPath(p);
  return FoundName(pathSearch.First(platform::Drives(), p, pathFindAttr));
}

std::string PathFindNext() { return FoundName(pathSearch.Next()); }

const platform::SearchRec& PathFoundEntry() { return pathSearch.Current(); }

bool PathFindFailed() {
  if (pathFindError == platform::kOk || pathFindError == platform::kNoMoreFiles) return false;
  // Only the search itself ends without an entry: a look at one entry that
  // fails, whatever its code (a loop of links, a link through a file, a
  // name too long: 3), names that entry, and the walk goes on after it.
  if (!pathSearch.Current().name.empty()) return true;
  return pathFindError != platform::kFileNotFound && pathFindError != platform::kPathNotFound;
}

std::string PathFindFailedName() {
  const std::string& entry = pathSearch.Current().name;
  return entry.empty() ? pathFindPattern : pathFindDir + entry;
}

const platform::SearchRec* PathFoundEntryOf(std::string_view fullName) {
  const std::string& name = pathSearch.Current().name;
  // The size test comes first: it guarantees that `fullName` is at least as long as the folder,
  // without which the second substr could throw.
  if (pathFindError != platform::kOk || name.empty() || fullName.size() != pathFindDir.size() + name.size() ||
      fullName.substr(0, pathFindDir.size()) != pathFindDir || fullName.substr(pathFindDir.size()) != name) {
    return nullptr;
  }
  // Points at the walk's own record, so use it before the next search step.
  return &pathSearch.Current();
}

}  // namespace qz
