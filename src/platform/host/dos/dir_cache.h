// The entries of host directories as the DOS side sees them, kept for the
// run, so that finding a name ignoring case, or finding that it is not
// there, costs a hash lookup instead of a directory read.
//
// Cached: one listing a directory (its names, which were regular files),
// with the directory's inode and modification and change times.
// Read again: at a use that finds other inode or times; at every use while
// the last read came too soon after the directory changed for its stamp to
// be trusted (within the untrusted window: two ticks of the stamping clock,
// two seconds on file systems with coarse times); and once the grace of a
// listing that holds the program's own changes (OwnChange, or a batch of
// them: OwnBatch) has run out.
// Not yet seen: another program's change that leaves no new stamp, made
// while the program itself changes that directory: it is seen at the
// latest a second (or the window, if longer) after the program's first
// change there that no read has confirmed.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz::platform {

// The DOS spelling of a host name (code page 437, case as on the host), or
// nothing for names the DOS side cannot see.
std::optional<std::string> DosNameOfHost(std::string_view host);

struct DirEntryName {
  std::string host;  // the entry's name on the host, as bytes
  std::string dos;   // its DOS spelling
};

// An entry as a directory's read found it.
struct HostEntry {
  std::string name;
  bool regular = false;  // a regular file (not a link to one)
};

// One read of a directory: its entries but "." and "..".
class DirListing {
 public:
  explicit DirListing(std::vector<HostEntry> entries = {});

  // The host name `dosName` opens: the entry spelled exactly so, else the
  // first in byte order of those that equal it ignoring case (a..z).
  const std::string* Find(std::string_view dosName) const;
  // Every name of the DOS side once, with the host entry it opens; in host
  // byte order.
  const std::vector<DirEntryName>& Names() const;

  // Whether the read found entry `host` a regular file. As an entry cannot
  // turn into another kind without a change of its directory, a listing
  // that is current answers for the entry now; false when not known (also
  // for a name the DOS side cannot see).
  bool IsRegularFile(const std::string& host) const;

  // The host entry `host` is there now, or has gone.
  void Add(const std::string& host);
  void Remove(const std::string& host);

 private:
  struct Held {
    std::string host;
    bool regular = false;
  };
  // The host entries of one DOS name (upper-cased), in byte order: most
  // names have one, which is then all there is.
  struct Group {
    Held first;
    std::string dos;  // the first one's DOS spelling
    std::vector<Held> more;
  };
  const Held* FindHeld(const std::string& host) const;

  std::unordered_map<std::string, Group> byFolded_;
  mutable std::vector<DirEntryName> names_;  // made again when first asked for after a change
  mutable bool namesCurrent_ = false;
};

// The current listing of host directory `dir`. Null when `dir` is no
// directory (`isDirectory` false) or is one that cannot be read whole
// (`isDirectory` true); `error`, when given, then receives the errno of
// the look or read that failed (ENOTDIR for an entry of another kind).
// Valid until the next call of this unit.
const DirListing* ListHostDir(const std::string& dir, bool& isDirectory, int* error = nullptr);

// Forgets the listing of the directory that holds host path `path`.
void ForgetParentListing(const std::string& path);

// The program's own change of entries of one directory: made between the
// construction and Made, which takes it into the directory's listing.
class OwnChange {
 public:
  // Before a change of host path `path`, an entry of its directory.
  explicit OwnChange(const std::string& path);
  // The change is done: `path` is there now (or has gone), and so has
  // `alsoGone`, when given, another entry of the same directory (the old
  // name of a rename within it).
  void Made(bool present, const std::string& alsoGone = {});
  // The change failed: what the directory holds is not known.
  void Failed();

 private:
  std::string dir_;
  std::string name_;
  bool before_ = false;  // the directory could be stat'ed before
  bool inBatch_ = false;  // part of an OwnBatch, which looks for it
  struct stat st_ {};
};

// The program's own changes of entries of one directory in a row, taken
// into its listing with one look at the directory's times before the
// first and one after the last instead of two around each. Meanwhile
// OwnChange in that directory makes no look of its own.
class OwnBatch {
 public:
  OwnBatch() = default;
  OwnBatch(const OwnBatch&) = delete;
  OwnBatch& operator=(const OwnBatch&) = delete;
  ~OwnBatch() { End(); }
  // Starts the batch on host directory `dir` with its current listing, as
  // ListHostDir gives it (null, and no batch, when there is none).
  const DirListing* Begin(const std::string& dir, bool& isDirectory);
  // The listing with the batch's changes taken in, or null once it has
  // been dropped (a failed change, a new read of the directory): then
  // further changes go one at a time again.
  const DirListing* Listing() const;
  // Looks at the directory's times once: the listing is kept when they
  // are those the batch's changes explain, else forgotten.
  void End();

 private:
  std::string dir_;
  std::uint64_t serial_ = 0;
};

// Whether the content of a file read from `readStartNs` on is known to be
// the state its change time `changedNs` stamps: the read came after the
// untrusted window that followed the change.
bool ReadAfterWindow(std::int64_t changedNs, std::int64_t readStartNs);
// The time of the clock that stamps changes, in nanoseconds.
std::int64_t StampClockNs();

// Forgets every listing (a new run's host context).
void ForgetAllListings();

// How recently before its read a directory may have changed for the
// listing to be trusted; by default twice the tick of the clock that
// stamps changes, and two seconds on file systems that keep their times in
// whole seconds or coarser. A test sets it to make the rule visible.
void SetUntrustedWindow(std::optional<std::chrono::nanoseconds> window);

}  // namespace qz::platform
