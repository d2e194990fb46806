#include "platform/host/dir_search.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/host/ascii.h"
#include "platform/host/dir_cache.h"

namespace qz::platform {
namespace {

bool MatchPart(std::string_view pattern, std::string_view text) {
  std::size_t i = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char pc = pattern[p];
    if (pc == '*') return true;
    if (pc == '?') {
      if (i < text.size()) ++i;
      continue;
    }
    if (i >= text.size() || UpperAsciiChar(pc) != UpperAsciiChar(text[i])) return false;
    ++i;
  }
  return i == text.size();
}

void SplitName(std::string_view name, std::string_view& base, std::string_view& ext, bool& hasDot) {
  if (name == "." || name == "..") {
    base = name;
    ext = {};
    hasDot = false;
    return;
  }
  const auto dot = name.rfind('.');
  hasDot = dot != std::string_view::npos;
  base = hasDot ? name.substr(0, dot) : name;
  ext = hasDot ? name.substr(dot + 1) : std::string_view{};
}

bool LessIgnoringCase(const SearchRec& a, const SearchRec& b) { return a.name < b.name; }

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  std::string_view pbase, pext, nbase, next;
  bool pdot, ndot;
  SplitName(pattern, pbase, pext, pdot);
  SplitName(name, nbase, next, ndot);
  if (pattern == "." || pattern == "..") return pattern == name;
  if (!pdot) {
    // A pattern without a point leaves the extension open only after a "*".
    pext = pbase.find('*') != std::string_view::npos ? "*" : "";
  }
  return MatchPart(pbase, nbase) && MatchPart(pext, next);
}

IoCode DirSearch::First(const DriveMap& drives, std::string_view dosPattern, std::uint8_t attrMask) {
  matches_.clear();
  next_ = 0;
  current_ = SearchRec{};
  const std::string full = drives.FullPath(dosPattern);
  if (!drives.IsMapped(full[0])) return kPathNotFound;
  const auto sep = full.rfind('\\');
  const std::string dirPart = full.substr(0, sep + 1);
  std::string pattern = full.substr(sep + 1);
  // A pattern ending in a backslash searches the directory for every name.
  if (pattern.empty()) pattern = "*.*";
  std::string hostDir;
  if (drives.ToHost(dirPart, false, hostDir) != kOk) return kPathNotFound;
  // A pattern past the DOS limit names nothing, though it could match a
  // short name; nor can a match whose full name would pass it be reached.
  if (full.size() > kMaxDosPath) return kNoMoreFiles;
  bool isDirectory = false;
  const DirListing* listing = ListHostDir(hostDir, isDirectory);
  if (listing == nullptr) return kPathNotFound;
  const auto admitted = static_cast<std::uint8_t>(attrMask & (kAttrHidden | kAttrSystem | kAttrDirectory));
  // Only the names that match are looked at on the host.
  auto consider = [&](const std::string& host, std::string_view dosName, bool dotEntry) {
    if (dirPart.size() + dosName.size() > kMaxDosPath || !WildcardMatch(pattern, dosName)) return;
    struct stat st {};
    const std::string path = hostDir == "/" ? "/" + host : hostDir + "/" + host;
    if (::stat(path.c_str(), &st) != 0) return;
    SearchRec rec;
    // Names on the DOS side are upper case, as the file system shows them;
    // opening goes back to the host's spelling by matching ignoring case.
    rec.name = UpperAscii(dosName);
    if (S_ISDIR(st.st_mode)) {
      rec.attr = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      rec.attr = kAttrArchive;
      rec.size = st.st_size;
    } else {
      return;  // sockets, fifos and devices are not files of the DOS side
    }
    if ((st.st_mode & S_IWUSR) == 0) rec.attr |= kAttrReadOnly;
    if (!dotEntry && host[0] == '.') rec.attr |= kAttrHidden;
    const auto special = static_cast<std::uint8_t>(rec.attr & (kAttrHidden | kAttrSystem | kAttrDirectory));
    if ((special & ~admitted) != 0) return;
    matches_.push_back(std::move(rec));
  };
  const bool isRoot = dirPart.size() == 3;  // "C:\"
  if (!isRoot) {
    consider(".", ".", true);
    consider("..", "..", true);
  }
  // Host names that differ only in case are one DOS name, listed once with
  // the attributes of the one host file that name opens.
  for (const DirEntryName& entry : listing->Names()) consider(entry.host, entry.dos, false);
  std::sort(matches_.begin(), matches_.end(), LessIgnoringCase);
  return Next();
}

IoCode DirSearch::Next() {
  if (next_ >= matches_.size()) {
    current_ = SearchRec{};
    return kNoMoreFiles;
  }
  current_ = matches_[next_++];
  return kOk;
}

}  // namespace qz::platform
