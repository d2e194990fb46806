#include "platform/host/dos/dir_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/text/ascii.h"
#include "platform/host/dos/dir_cache.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/volume/volume.h"
#include "platform/host/sys/sys_io.h"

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

namespace {

// Whether DOS name `a` comes before `b` upper-cased (a..z), byte by byte:
// the search's order.
bool NameBefore(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpperAsciiChar(a[i]));
    const auto y = static_cast<unsigned char>(UpperAsciiChar(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Looks at host entry `path` as the search does: lstat first, which for
// every entry but a link is what stat would say, and a link is then
// followed. 0, or the errno of the look that failed.
int LookAtEntry(const std::string& path, struct stat& st, bool& link) {
  const int looked = Sys().lstat(path.c_str(), &st);
  link = looked == 0 && S_ISLNK(st.st_mode);
  if (looked != 0 || (link && Sys().stat(path.c_str(), &st) != 0)) return errno;
  return 0;
}

}  // namespace

IoCode DirSearch::Locate(const DriveMap& drives, std::string_view dosPattern, Place& at) {
  const std::string full = drives.FullPath(dosPattern);
  if (!drives.IsMapped(full[0])) return kPathNotFound;
  const auto sep = full.rfind('\\');
  at.dirPart = full.substr(0, sep + 1);
  at.pattern = full.substr(sep + 1);
  // A pattern ending in a backslash searches the directory for every name.
  if (at.pattern.empty()) at.pattern = "*.*";
  if (Volume* volume = drives.VolumeOf(full[0])) {
    if (full.size() > kMaxDosPath) return kNoMoreFiles;
    at.volume = volume;
    return volume->List(BelowRoot(at.dirPart), at.volumeEntries);
  }
  if (const IoCode code = drives.ToHost(at.dirPart, false, hostDir_); code != kOk) {
    // A folder on the way that fails under the look is the search's failure.
    return code == kFileNotFound || code == kInvalidDrive ? kPathNotFound : code;
  }
  // A pattern past the DOS limit names nothing, though it could match a
  // short name; nor can a match whose full name would pass it be reached.
  if (full.size() > kMaxDosPath) return kNoMoreFiles;
  bool isDirectory = false;
  int error = 0;
  at.listing = ListHostDir(hostDir_, isDirectory, &error);
  if (at.listing == nullptr) {
    // A directory that is not there is no path; one that cannot be looked
    // at or read is the failure of the search, never an empty directory.
    if (error == 0 || error == ENOENT || error == ENOTDIR) return kPathNotFound;
    return DosErrorFromErrno(error, IoOp::kRead);
  }
  return kOk;
}

IoCode DirSearch::First(const DriveMap& drives, std::string_view dosPattern, std::uint8_t attrMask) {
  candidates_.clear();
  order_.clear();
  next_ = 0;
  current_ = SearchRec{};
  admitted_ = static_cast<std::uint8_t>(attrMask & (kAttrHidden | kAttrSystem | kAttrDirectory));
  Place at;
  if (const IoCode code = Locate(drives, dosPattern, at); code != kOk) return code;
  if (at.volume != nullptr) return FirstOnVolume(*at.volume, at);
  auto consider = [&](const std::string& host, std::string_view dosName, bool dotEntry) {
    if (at.dirPart.size() + dosName.size() > kMaxDosPath || !WildcardMatch(at.pattern, dosName)) return;
    // Names on the DOS side are upper case, as the file system shows them;
    // opening goes back to the host's spelling by matching ignoring case.
    Candidate& c = candidates_.emplace_back();
    c.name = UpperAscii(dosName);
    c.host = host;
    c.dotEntry = dotEntry;
  };
  const bool isRoot = at.dirPart.size() == kDosRootLength;
  candidates_.reserve(at.listing->Names().size() + (isRoot ? 0 : 2));
  if (!isRoot) {
    consider(".", ".", true);
    consider("..", "..", true);
  }
  // Host names that differ only in case are one DOS name, listed once with
  // the attributes of the one host file that name opens.
  for (const DirEntryName& entry : at.listing->Names()) consider(entry.host, entry.dos, false);
  // The listing comes in host byte order, which is already the search's
  // for names without small letters; else the candidates stay where they
  // are and their order is sorted.
  const auto byName = [](const Candidate& a, const Candidate& b) { return a.name < b.name; };
  if (!std::is_sorted(candidates_.begin(), candidates_.end(), byName)) {
    order_.resize(candidates_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = static_cast<std::uint32_t>(k);
    std::sort(order_.begin(), order_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return candidates_[a].name < candidates_[b].name; });
  }
  return Next();
}

IoCode DirSearch::FirstOnVolume(Volume& volume, const Place& at) {
  auto consider = [&](const VolumeEntry& e) {
    if (at.dirPart.size() + e.name.size() > kMaxDosPath || !WildcardMatch(at.pattern, e.name)) return;
    Candidate c{e.name, {}, false, true, SearchRec{e.name, e.attr, e.size, volume.IdOf(e)}};
    candidates_.push_back(std::move(c));
  };
  if (at.dirPart.size() > kDosRootLength) {
    consider(VolumeEntry{".", kAttrDirectory, 0, 0, 0, 0});
    consider(VolumeEntry{"..", kAttrDirectory, 0, 0, 0, 0});
  }
  for (const VolumeEntry& e : *at.volumeEntries) consider(e);
  // Of two entries with one name the first counts, as opening finds it.
  std::stable_sort(candidates_.begin(), candidates_.end(),
                   [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                [](const Candidate& a, const Candidate& b) { return a.name == b.name; }),
                    candidates_.end());
  return Next();
}

IoCode DirSearch::Probe(const DriveMap& drives, std::string_view dosDir) {
  candidates_.clear();
  order_.clear();
  next_ = 0;
  current_ = SearchRec{};
  Place at;
  const IoCode code = Locate(drives, std::string(dosDir) + "*.*", at);
  if (code != kOk) return code == kPathNotFound ? kPathNotFound : kOk;
  // The entries of a volume come with their records: no look fails.
  if (at.listing == nullptr) return kOk;
  // First's first step looks at the candidates in name order until one is
  // there (every kind of entry is admitted): only a look at the folder
  // itself (its "." entry) that fails as a path (a name too long for the
  // host) is a 3; a failed look at any other entry (a loop of links) is
  // that entry's failure, and the folder is there. Each candidate is
  // found by a pass over the names, the next one only after an entry that
  // has gone or is no file.
  const bool isRoot = at.dirPart.size() == kDosRootLength;
  const std::string_view dots[] = {".", ".."};
  const std::vector<DirEntryName>& names = at.listing->Names();
  std::string_view last;
  bool started = false;
  while (true) {
    std::string_view best;
    std::string_view bestHost;
    bool found = false;
    const auto consider = [&](std::string_view dos, std::string_view host) {
      if (at.dirPart.size() + dos.size() > kMaxDosPath || (started && !NameBefore(last, dos))) return;
      if (!found || NameBefore(dos, best)) {
        best = dos;
        bestHost = host;
        found = true;
      }
    };
    if (!isRoot) {
      for (const std::string_view dot : dots) consider(dot, dot);
    }
    for (const DirEntryName& entry : names) consider(entry.dos, entry.host);
    if (!found) return kOk;  // no more files
    struct stat st {};
    bool link = false;
    if (const int err = LookAtEntry(JoinHostPath(hostDir_, std::string(bestHost)), st, link); err != 0) {
      if (err == ENOENT) {
        last = best;
        started = true;
        continue;
      }
      const bool itself = best == ".";
      return itself && DosErrorFromErrno(err, IoOp::kRead) == kPathNotFound ? kPathNotFound : kOk;
    }
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) return kOk;
    last = best;
    started = true;
  }
}

IoCode DirSearch::Next() {
  while (next_ < candidates_.size()) {
    const Candidate& c = At(next_++);
    if (c.onVolume) {
      const auto special = static_cast<std::uint8_t>(c.rec.attr & (kAttrHidden | kAttrSystem | kAttrDirectory));
      if ((special & ~admitted_) != 0) continue;
      current_ = c.rec;
      return kOk;
    }
    struct stat st {};
    std::string path = JoinHostPath(hostDir_, c.host);
    bool link = false;
    if (const int err = LookAtEntry(path, st, link); err != 0) {
      if (err == ENOENT) continue;  // gone since the listing, or a dangling link
      // An entry that is there but cannot be looked at (a failing disk) is
      // the failure of this step; the walk may go on after it.
      current_ = SearchRec{};
      current_.name = c.name;
      return DosErrorFromErrno(err, IoOp::kRead);
    }
    SearchRec rec;
    rec.link = link;
    rec.name = c.name;
    rec.id = FileIdOf(st);
    if (S_ISDIR(st.st_mode)) {
      rec.attr = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      rec.attr = kAttrArchive;
      rec.size = st.st_size;
    } else {
      continue;  // sockets, fifos and devices are not files of the DOS side
    }
    // DOS gives the read-only bit no meaning for directories; folders of a
    // medium copied from a CD (mode 555) are ordinary directories.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) rec.attr |= kAttrReadOnly;
    if (!c.dotEntry && c.host[0] == '.') rec.attr |= kAttrHidden;
    const auto special = static_cast<std::uint8_t>(rec.attr & (kAttrHidden | kAttrSystem | kAttrDirectory));
    if ((special & ~admitted_) != 0) continue;
    rec.host = std::move(path);
    current_ = std::move(rec);
    return kOk;
  }
  current_ = SearchRec{};
  return kNoMoreFiles;
}

}  // namespace qz::platform
