// Directory search with DOS wildcards and attribute masks (FindFirst and
// FindNext).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/codes/dos_error.h"
#include "platform/host/dos/drives.h"
#include "platform/host/codes/file_attr.h"
#include "platform/host/dos/files.h"

namespace qz::platform {

class DirListing;
class Volume;
struct VolumeEntry;

// Whether `name` matches the DOS pattern `pattern` (one path component):
// name and extension, after the last ".", are matched separately; "?"
// matches one character or none at the end of its part, "*" the rest of
// its part; letters a..z match either case. "*" and "*.*" match every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct SearchRec {
  std::string name;  // code page 437, a..z upper-cased
  std::uint8_t attr = 0;
  std::int64_t size = 0;
  FileId id;  // the host file the name opens (symlinks followed)
  bool link = false;  // the host entry is a symbolic link (followed for the rest)
  std::string host{};  // the host path it was found under (none on a medium)
};

// One directory walk in progress.
class DirSearch {
 public:
  // Starts a search for `dosPattern` (relative or full; wildcards in its
  // last component). Returns 0 and fills Current() with the first match,
  // 3 when the directory does not exist or its drive is unmapped, 18 when
  // nothing matches, and the DOS code of the failure (5, 100, 152, ...)
  // when the directory cannot be looked at or read whole. Names come
  // upper-cased (a..z), sorted.
  IoCode First(const DriveMap& drives, std::string_view dosPattern, std::uint8_t attrMask);
  // The next match: 0, or 18 when there are no more. A matching entry that
  // is there but cannot be looked at gives the code of that failure, with
  // only its name in Current(); the next call goes on after it. Only an
  // entry that has gone (or a link to nothing) is passed over.
  IoCode Next();
  const SearchRec& Current() const { return current_; }
  // What First(dosDir + "*.*", kAttrAny) answers about the directory
  // `dosDir` (with its closing backslash): 3 exactly when First would give
  // it for the directory (not for a failed look at one of its entries
  // other than "."), 0 otherwise; with the same looks (at most its first entry's), but
  // without building and sorting every name's record. Leaves no search.
  IoCode Probe(const DriveMap& drives, std::string_view dosDir);

 private:
  // A name that matches the pattern; what it is on the host (its kind,
  // size, attributes) is looked at only when the search comes to it.
  struct Candidate {
    std::string name;  // upper-cased
    std::string host;
    bool dotEntry = false;
    // An entry of a volume comes with its record whole.
    bool onVolume = false;
    SearchRec rec;
  };
  // Where a search looks, as far as First gets before any entry.
  struct Place {
    std::string dirPart;  // the full DOS directory with its closing backslash
    std::string pattern;
    Volume* volume = nullptr;
    const std::vector<VolumeEntry>* volumeEntries = nullptr;
    const DirListing* listing = nullptr;  // on the host, with hostDir_
  };
  // kOk with the place, or the code First ends with before that.
  IoCode Locate(const DriveMap& drives, std::string_view dosPattern, Place& at);
  IoCode FirstOnVolume(Volume& volume, const Place& at);
  const Candidate& At(std::size_t k) const { return candidates_[order_.empty() ? k : order_[k]]; }

  std::string hostDir_;
  std::uint8_t admitted_ = 0;
  std::vector<Candidate> candidates_;
  // The candidates in name order, when they were not built in it.
  std::vector<std::uint32_t> order_;
  std::size_t next_ = 0;
  SearchRec current_;
};

}  // namespace qz::platform
