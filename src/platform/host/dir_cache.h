// The entries of host directories as the DOS side sees them, read once and
// kept for the run, so that finding a name ignoring case, or finding that
// it is not there, costs a hash lookup instead of a directory read.
//
// A listing is read again when its directory is no longer the one that was
// read: another inode, or another modification or change time (to the
// nanosecond), so that entries another program creates, removes or renames
// during a run are seen. The program's own creates, deletes and renames
// forget the listing of their directory at once. A directory changed so
// shortly before it was read that a later change could carry the same time
// stamp (the clock that stamps it ticks coarsely) is not trusted: it is
// read again on its next use, until a read comes after that window.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qz::platform {

// The DOS spelling of a host name (code page 437, case as on the host), or
// nothing for names the DOS side cannot see.
std::optional<std::string> DosNameOfHost(std::string_view host);

struct DirEntryName {
  std::string host;  // the entry's name on the host, as bytes
  std::string dos;   // its DOS spelling
};

// One read of a directory: its entries but "." and "..".
class DirListing {
 public:
  explicit DirListing(std::vector<std::string> hostNames);

  // The host name `dosName` opens: the entry spelled exactly so, else the
  // first in byte order of those that equal it ignoring case (a..z).
  const std::string* Find(std::string_view dosName) const;
  // Every name of the DOS side once, with the host entry it opens; in host
  // byte order.
  const std::vector<DirEntryName>& Names() const { return names_; }

 private:
  std::unordered_set<std::string> hostNames_;
  std::unordered_map<std::string, std::size_t> byFolded_;  // upper-cased DOS name -> names_
  std::vector<DirEntryName> names_;
};

// The current listing of host directory `dir`. Null when `dir` is no
// directory (`isDirectory` false) or is one that cannot be read
// (`isDirectory` true). Valid until the next call of this unit.
const DirListing* ListHostDir(const std::string& dir, bool& isDirectory);

// Forgets the listing of the directory that holds host path `path`, after
// the program created, removed or renamed that entry.
void ForgetParentListing(const std::string& path);

// Forgets every listing (a new run's host context).
void ForgetAllListings();

// How recently before its read a directory may have changed for the
// listing to be trusted; by default twice the tick of the clock that
// stamps changes, and two seconds on file systems that keep their times in
// whole seconds or coarser. A test sets it to make the rule visible.
void SetUntrustedWindow(std::optional<std::chrono::nanoseconds> window);

}  // namespace qz::platform
