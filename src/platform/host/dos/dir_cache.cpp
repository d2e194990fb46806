#include "platform/host/dos/dir_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <tuple>
#include <utility>

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/sys/file_id.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/sys/timestamp.h"

namespace qz::platform {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// FAT keeps modification times in steps of two seconds.
constexpr std::int64_t kCoarseFileSystemWindow = 2 * kNsPerSecond;
// The longest a listing that holds the program's own changes answers
// without being read again, counted from the first change not confirmed
// by a read.
constexpr std::int64_t kLongestUnconfirmed = kNsPerSecond;
constexpr std::int64_t kReadCostFactor = 10;
// A run keeps the listings of at most this many directories; a walk over
// more (a tree copy) starts afresh rather than growing without bound.
constexpr std::size_t kMaxListings = 256;

std::int64_t NowNs() {
  timespec t{};
  Sys().clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

// The step in which the kernel's change stamps advance.
std::int64_t StampTickNs() {
  static const std::int64_t tick = [] {
    timespec res{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return 10 * kNsPerMs;
    return std::max(Ns(res), kNsPerMs);
  }();
  return tick;
}

std::optional<std::chrono::nanoseconds> untrustedWindow;

std::int64_t UntrustedWindowForChange(std::int64_t changedNs) {
  if (untrustedWindow) return static_cast<std::int64_t>(untrustedWindow->count());
  // A change time without a fraction of a millisecond comes from a file
  // system that keeps whole seconds (or FAT's two).
  if (changedNs % kNsPerMs == 0) return kCoarseFileSystemWindow;
  return 2 * StampTickNs();
}

std::int64_t UntrustedWindowFor(const struct stat& st) { return UntrustedWindowForChange(Ns(st.st_ctim)); }

std::uint64_t lastBatchSerial = 0;

struct CachedDir {
  FileId id;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool trusted = false;
  // The OwnBatch in progress on the listing (0: none), and whether it has
  // changed an entry yet.
  std::uint64_t batch = 0;
  bool batchChanged = false;
  // A listing that holds the program's own changes, not yet confirmed by a
  // read: it answers until `usableUntil`, then the directory is read again.
  std::int64_t readAt = 0;
  std::int64_t readEnd = 0;
  std::int64_t unconfirmedSince = 0;
  std::int64_t usableUntil = 0;
  DirListing listing;
};

// Left to the end of the process as it is: taking down the listings of a
// large directory one entry at a time would cost the program's exit more
// than reading them did.
std::unordered_map<std::string, CachedDir>& Listings() {
  static auto* const listings = new std::unordered_map<std::string, CachedDir>;
  return *listings;
}

bool SameDirectory(const CachedDir& c, const struct stat& st) {
  return c.id == FileIdOf(st) && c.modified == Ns(st.st_mtim) &&
         c.changed == Ns(st.st_ctim);
}

// Reads `dir` into `out`: 0, or the errno of the opening or reading that
// failed. A listing cut short by a failed read is no listing: the entries
// after the failure would be missing without a word.
int ReadDirectory(const std::string& dir, CachedDir& out) {
  const std::int64_t readStart = NowNs();
  DirStream d(dir);
  if (!d.IsOpen()) return errno;
  // The times of the directory that is read, not of one that may have
  // replaced it since the caller looked.
  struct stat st {};
  if (Sys().fstat(d.Descriptor(), &st) != 0) return errno;
  std::vector<HostEntry> entries;
  errno = 0;
  while (const dirent* e = d.Next()) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(HostEntry{std::string(name), e->d_type == DT_REG});
  }
  if (errno != 0) return errno;
  out.id = FileIdOf(st);
  out.modified = Ns(st.st_mtim);
  out.changed = Ns(st.st_ctim);
  // A change within the window before the read may be followed by one with
  // the same stamp, which the comparison could not tell apart.
  out.trusted = out.changed + UntrustedWindowFor(st) <= readStart;
  out.readAt = readStart;
  out.readEnd = NowNs();
  out.listing = DirListing(std::move(entries));
  return 0;
}

}  // namespace

std::optional<std::string> DosNameOfHost(std::string_view host) {
  // A backslash separates a DOS path's parts: a name that holds one would
  // name a file in another directory.
  if (host.find('\\') != std::string_view::npos) return std::nullopt;
  return Utf8ToCp437Exact(host);
}

DirListing::DirListing(std::vector<HostEntry> entries) {
  // In byte order, so that of several host names that fold to one DOS name
  // the first is the one it opens, in every run.
  // The entries stay where they are; an order of them is sorted.
  std::vector<HostEntry*> order(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) order[k] = &entries[k];
  std::sort(order.begin(), order.end(), [](const HostEntry* a, const HostEntry* b) { return a->name < b->name; });
  byFolded_.reserve(entries.size());
  names_.reserve(entries.size());
  for (HostEntry* next : order) {
    HostEntry& entry = *next;
    std::optional<std::string> dos = DosNameOfHost(entry.name);
    if (!dos) continue;
    const auto [it, fresh] = byFolded_.try_emplace(UpperAscii(*dos));
    Group& group = it->second;
    if (!fresh) {
      // Behind the first in byte order.
      group.more.push_back(Held{std::move(entry.name), entry.regular});
      continue;
    }
    // The first host name of its DOS name comes first in byte order too:
    // the names come out in order without a sort.
    names_.push_back(DirEntryName{entry.name, *dos});
    group.first = Held{std::move(entry.name), entry.regular};
    group.dos = std::move(*dos);
  }
  namesCurrent_ = true;
}

const DirListing::Held* DirListing::FindHeld(const std::string& host) const {
  const std::optional<std::string> dos = DosNameOfHost(host);
  if (!dos) return nullptr;
  const auto it = byFolded_.find(UpperAscii(*dos));
  if (it == byFolded_.end()) return nullptr;
  const Group& group = it->second;
  if (group.first.host == host) return &group.first;
  for (const Held& held : group.more) {
    if (held.host == host) return &held;
  }
  return nullptr;
}

const std::string* DirListing::Find(std::string_view dosName) const {
  const auto it = byFolded_.find(UpperAscii(dosName));
  if (it == byFolded_.end()) return nullptr;
  // The name spelled exactly so is of this DOS name, as every host name
  // is of the DOS name it spells.
  const Group& group = it->second;
  const std::string exact = Cp437NameToHost(dosName);
  for (const Held& held : group.more) {
    if (held.host == exact) return &held.host;
  }
  return &group.first.host;
}

bool DirListing::IsRegularFile(const std::string& host) const {
  const Held* held = FindHeld(host);
  return held != nullptr && held->regular;
}

const std::vector<DirEntryName>& DirListing::Names() const {
  if (!namesCurrent_) {
    names_.clear();
    names_.reserve(byFolded_.size());
    for (const auto& [folded, group] : byFolded_) names_.push_back(DirEntryName{group.first.host, group.dos});
    std::sort(names_.begin(), names_.end(), [](const DirEntryName& a, const DirEntryName& b) { return a.host < b.host; });
    namesCurrent_ = true;
  }
  return names_;
}

void DirListing::Add(const std::string& host) {
  std::optional<std::string> dos = DosNameOfHost(host);
  if (!dos) return;
  const auto [it, fresh] = byFolded_.try_emplace(UpperAscii(*dos));
  Group& group = it->second;
  namesCurrent_ = false;
  if (fresh) {
    group.first = Held{host, false};
    group.dos = std::move(*dos);
    return;
  }
  if (group.first.host == host ||
      std::any_of(group.more.begin(), group.more.end(), [&](const Held& h) { return h.host == host; })) {
    return;
  }
  if (host < group.first.host) {
    group.more.insert(group.more.begin(), std::move(group.first));
    group.first = Held{host, false};
    group.dos = std::move(*dos);
    return;
  }
  const auto at = std::lower_bound(group.more.begin(), group.more.end(), host,
                                   [](const Held& h, const std::string& name) { return h.host < name; });
  group.more.insert(at, Held{host, false});
}

void DirListing::Remove(const std::string& host) {
  const std::optional<std::string> dos = DosNameOfHost(host);
  if (!dos) return;
  const auto it = byFolded_.find(UpperAscii(*dos));
  if (it == byFolded_.end()) return;
  Group& group = it->second;
  if (group.first.host == host) {
    namesCurrent_ = false;
    if (group.more.empty()) {
      byFolded_.erase(it);
      return;
    }
    group.first = std::move(group.more.front());
    group.more.erase(group.more.begin());
    group.dos = *DosNameOfHost(group.first.host);
    return;
  }
  const auto held = std::find_if(group.more.begin(), group.more.end(), [&](const Held& h) { return h.host == host; });
  if (held == group.more.end()) return;
  group.more.erase(held);
  namesCurrent_ = false;
}

namespace {

// ListHostDir; `cached` is where the listing is kept.
const DirListing* ListHostDirAt(const std::string& dir, bool& isDirectory, int* error, CachedDir** cached) {
  auto& listings = Listings();
  struct stat st {};
  int failure = 0;
  isDirectory = IsHostDirectory(dir, &st, &failure);
  if (error != nullptr) *error = isDirectory || failure != 0 ? failure : ENOTDIR;
  auto it = listings.find(dir);
  if (!isDirectory) {
    if (it != listings.end()) listings.erase(it);
    return nullptr;
  }
  if (it != listings.end() && SameDirectory(it->second, st) &&
      (it->second.trusted || (it->second.usableUntil != 0 && NowNs() < it->second.usableUntil))) {
    if (cached != nullptr) *cached = &it->second;
    return &it->second.listing;
  }
  CachedDir fresh;
  if (const int failed = ReadDirectory(dir, fresh); failed != 0) {
    if (error != nullptr) *error = failed;
    if (it != listings.end()) listings.erase(it);
    return nullptr;
  }
  if (it == listings.end()) {
    if (listings.size() >= kMaxListings) listings.clear();
    it = listings.emplace(dir, std::move(fresh)).first;
  } else {
    it->second = std::move(fresh);
  }
  if (cached != nullptr) *cached = &it->second;
  return &it->second.listing;
}

// Takes the program's own changes of `c`, made since its listing was the
// directory's state, into it when `after` (the directory's times after
// them) is what they explain; false when it is not: the listing must go.
bool Confirm(CachedDir& c, const struct stat& after) {
  const bool explained = FileIdOf(after) == c.id &&
                         (SameDirectory(c, after) ||
                          (Ns(after.st_mtim) == Ns(after.st_ctim) && Ns(after.st_mtim) >= c.modified &&
                           Ns(after.st_ctim) >= c.changed));
  if (!explained) return false;
  const std::int64_t now = NowNs();
  const std::int64_t window = UntrustedWindowFor(after);
  // A read not trusted for its time stamps may miss changes from the read
  // on; a trusted one only from this change.
  if (c.unconfirmedSince == 0) c.unconfirmedSince = c.trusted ? now : c.readAt;
  c.modified = Ns(after.st_mtim);
  c.changed = Ns(after.st_ctim);
  c.trusted = false;
  // Read again once the program has left the directory alone for the
  // window, but never sooner after the last read than ten times what that
  // read took: a file that takes longer to write than the window does not
  // pay for a read of a large directory each time.
  const std::int64_t quiet = std::max(c.changed + window, c.readEnd + kReadCostFactor * (c.readEnd - c.readAt));
  c.usableUntil = std::min(c.unconfirmedSince + std::max(kLongestUnconfirmed, window), quiet);
  return true;
}

CachedDir* FindCached(const std::string& dir) {
  const auto it = Listings().find(dir);
  return it == Listings().end() ? nullptr : &it->second;
}

}  // namespace

const DirListing* ListHostDir(const std::string& dir, bool& isDirectory, int* error) {
  return ListHostDirAt(dir, isDirectory, error, nullptr);
}

void ForgetParentListing(const std::string& path) {
  const std::string dir = SplitHostPath(path).dir;
  if (!dir.empty()) Listings().erase(dir);
}

OwnChange::OwnChange(const std::string& path) {
  HostParent parent = SplitHostPath(path);
  dir_ = std::move(parent.dir);
  name_ = std::move(parent.name);
  const CachedDir* c = dir_.empty() ? nullptr : FindCached(dir_);
  // The batch looks at the directory once for all its changes.
  inBatch_ = c != nullptr && c->batch != 0;
  // Only a listing there is worth the stat.
  before_ = inBatch_ || (c != nullptr && Sys().stat(dir_.c_str(), &st_) == 0);
}

void OwnChange::Failed() {
  if (!dir_.empty()) Listings().erase(dir_);
}

void OwnChange::Made(bool present, const std::string& alsoGone) {
  auto& listings = Listings();
  const auto it = listings.find(dir_);
  if (it == listings.end()) return;
  CachedDir& c = it->second;
  const bool batched = inBatch_ && c.batch != 0;
  // Without a batch: the listing was the directory's state just before
  // the change, and its times after are those of a change of entries made
  // since: none but this change, or one that stamps cannot tell from it,
  // explains them.
  struct stat after {};
  if (!batched && !(before_ && SameDirectory(c, st_) && Sys().stat(dir_.c_str(), &after) == 0 && Confirm(c, after))) {
    listings.erase(it);
    return;
  }
  if (present) {
    c.listing.Add(name_);
  } else {
    c.listing.Remove(name_);
  }
  if (!alsoGone.empty()) c.listing.Remove(alsoGone);
  if (batched) c.batchChanged = true;
}

const DirListing* OwnBatch::Begin(const std::string& dir, bool& isDirectory) {
  End();
  CachedDir* c = nullptr;
  const DirListing* listing = ListHostDirAt(dir, isDirectory, nullptr, &c);
  if (listing == nullptr) return nullptr;
  dir_ = dir;
  serial_ = ++lastBatchSerial;
  c->batch = serial_;
  c->batchChanged = false;
  return listing;
}

const DirListing* OwnBatch::Listing() const {
  if (serial_ == 0) return nullptr;
  const CachedDir* c = FindCached(dir_);
  return c != nullptr && c->batch == serial_ ? &c->listing : nullptr;
}

void OwnBatch::End() {
  if (serial_ == 0) return;
  const std::uint64_t serial = std::exchange(serial_, 0);
  const auto it = Listings().find(dir_);
  if (it == Listings().end() || it->second.batch != serial) return;
  CachedDir& c = it->second;
  c.batch = 0;
  if (!c.batchChanged) return;
  // The listing was the directory's state when the batch began (its times
  // are still those), and nothing but the batch's changes, or changes
  // stamps cannot tell from them, explains the times now.
  struct stat after {};
  if (Sys().stat(dir_.c_str(), &after) != 0 || !Confirm(c, after)) Listings().erase(it);
}

bool ReadAfterWindow(std::int64_t changedNs, std::int64_t readStartNs) {
  return changedNs + UntrustedWindowForChange(changedNs) <= readStartNs;
}

std::int64_t StampClockNs() { return NowNs(); }

void ForgetAllListings() { Listings().clear(); }

void SetUntrustedWindow(std::optional<std::chrono::nanoseconds> window) { untrustedWindow = window; }

}  // namespace qz::platform
