// ISO 9660 images and archives (ZIP, LHA, 7-Zip, TAR and its compressed
// forms) through libarchive. The entries are indexed once, by one walk
// over the headers that skips the data (seeking where the format allows);
// a file's data is read when it is opened.
//
// Streamed formats can only be read forward: reading the files of a
// directory in name order from an archive that keeps them in another
// order would walk it again for each. So a reader that is done with its
// file is kept for the next opening further on, and the small files it
// passes on the way there that have not been read yet are kept in memory
// (up to a bound) for their own opening: reading every file costs one
// walk over the archive, not one per file.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <clocale>
#include <ctime>
#include <unordered_map>

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/codes/file_attr.h"
#include "platform/host/volume/medium.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/sys/timestamp.h"

namespace qz::platform {
namespace {

// libarchive is loaded when the first medium file that is no FAT image is
// opened, not when the program starts: the library and what it brings
// (compression libraries, libxml2, ICU) would add milliseconds to every
// start of every program, also of the many runs that read no archive.
#define QZ_ARCHIVE_CALLS(X) \
  X(archive_entry_filetype) \
  X(archive_entry_hardlink) \
  X(archive_entry_mtime) \
  X(archive_entry_mtime_is_set) \
  X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) \
  X(archive_entry_perm) \
  X(archive_entry_size) \
  X(archive_entry_size_is_set) \
  X(archive_error_string) \
  X(archive_read_data) \
  X(archive_read_free) \
  X(archive_read_new) \
  X(archive_read_next_header) \
  X(archive_read_open1) \
  X(archive_read_set_callback_data) \
  X(archive_read_set_read_callback) \
  X(archive_read_set_seek_callback) \
  X(archive_read_set_skip_callback) \
  X(archive_read_support_filter_all) \
  X(archive_read_support_format_7zip) \
  X(archive_read_support_format_iso9660) \
  X(archive_read_support_format_lha) \
  X(archive_read_support_format_tar) \
  X(archive_read_support_format_zip_seekable) \
  X(archive_read_support_format_zip_streamable)

struct ArchiveLibrary {
#define QZ_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
  QZ_ARCHIVE_CALLS(QZ_ARCHIVE_POINTER)
#undef QZ_ARCHIVE_POINTER
};

// The library's calls, or nullptr when it cannot be loaded.
const ArchiveLibrary* LoadArchiveLibrary() {
  static const ArchiveLibrary* const loaded = []() -> const ArchiveLibrary* {
    void* handle = nullptr;
    for (const char* soname : {"libarchive.so.13", "libarchive.so"}) {
      if ((handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    }
    if (handle == nullptr) return nullptr;
    static ArchiveLibrary library;
#define QZ_ARCHIVE_LOAD(name) \
  library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (library.name == nullptr) return nullptr;
    QZ_ARCHIVE_CALLS(QZ_ARCHIVE_LOAD)
#undef QZ_ARCHIVE_LOAD
    return &library;
  }();
  return loaded;
}

// Pre: LoadArchiveLibrary() has succeeded (OpenArchive checks it first).
const ArchiveLibrary& Lib() { return *LoadArchiveLibrary(); }

constexpr std::size_t kReadBlock = 64 * 1024;
// What the walk keeps in memory of the files it passes.
constexpr std::int64_t kKeepFileBytes = 1 << 20;
constexpr std::int64_t kKeepTotalBytes = 16 << 20;
// The largest size a file of an archive may declare: 2^48 bytes, far
// beyond any medium, far below what would overflow a count of bytes.
constexpr std::int64_t kMostFileBytes = std::int64_t{1} << 48;
// Keys of directories lie above those of files (the header's number + 1).
constexpr std::uint64_t kDirKeyBase = std::uint64_t{1} << 40;

// Names of entries in UTF-8 whatever the program's locale: libarchive
// converts them through the current one, which is "C" here, where every
// name beyond ASCII would fail. For the calls of one reader only.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) old_ = ::uselocale(utf8);
  }
  ~Utf8Names() {
    if (old_ != locale_t{}) ::uselocale(old_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t old_{};
};

// One libarchive reader over the medium file's descriptor, at a position
// of its own (every read is positioned), so that several readers of one
// medium share its one opening.
class Reader {
 public:
  ~Reader() {
    if (a_ != nullptr) Lib().archive_read_free(a_);
  }

  // Reads the medium file `fd` of `size` bytes (which outlives the
  // reader) from its start; `error` when libarchive reads no archive there.
  static std::unique_ptr<Reader> Open(int fd, std::int64_t size, std::string& error) {
    const Utf8Names names;
    auto r = std::make_unique<Reader>();
    r->fd_ = fd;
    r->size_ = size;
    r->a_ = Lib().archive_read_new();
    Lib().archive_read_support_filter_all(r->a_);
    Lib().archive_read_support_format_iso9660(r->a_);
    Lib().archive_read_support_format_zip_seekable(r->a_);
    Lib().archive_read_support_format_lha(r->a_);
    Lib().archive_read_support_format_7zip(r->a_);
    Lib().archive_read_support_format_zip_streamable(r->a_);
    Lib().archive_read_support_format_tar(r->a_);
    Lib().archive_read_set_callback_data(r->a_, r.get());
    Lib().archive_read_set_read_callback(r->a_, &Reader::ReadCb);
    Lib().archive_read_set_skip_callback(r->a_, &Reader::SkipCb);
    Lib().archive_read_set_seek_callback(r->a_, &Reader::SeekCb);
    if (Lib().archive_read_open1(r->a_) != ARCHIVE_OK) {
      error = r->Error();
      return nullptr;
    }
    return r;
  }

  // The next header: ARCHIVE_OK (warnings count as such), ARCHIVE_EOF, or
  // a failure with Error() saying what.
  int Next(archive_entry*& entry) {
    const Utf8Names names;
    const int rc = Lib().archive_read_next_header(a_, &entry);
    if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) {
      ++ordinal_;
      return ARCHIVE_OK;
    }
    return rc == ARCHIVE_EOF ? ARCHIVE_EOF : ARCHIVE_FATAL;
  }
  la_ssize_t Data(void* buf, std::size_t n) {
    const Utf8Names names;
    return Lib().archive_read_data(a_, buf, n);
  }
  // What went wrong, without the line end some of libarchive's texts
  // carry (it would show as a glyph on the DOS side).
  std::string Error() const {
    const char* e = Lib().archive_error_string(a_);
    std::string text = e != nullptr ? e : "unbekannter Fehler";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
  }
  // The number of the header read last (0 the first), -1 before the first.
  std::int64_t Ordinal() const { return ordinal_; }

 private:
  static la_ssize_t ReadCb(archive*, void* self, const void** buffer) {
    auto* r = static_cast<Reader*>(self);
    *buffer = r->buf_;
    const ssize_t got = RetryEintr([&] { return Sys().pread(r->fd_, r->buf_, sizeof r->buf_, r->pos_); });
    if (got > 0) r->pos_ += got;
    return got;
  }
  static la_int64_t SkipCb(archive*, void* self, la_int64_t n) {
    auto* r = static_cast<Reader*>(self);
    const la_int64_t step = std::min<la_int64_t>(n, std::max<la_int64_t>(0, r->size_ - r->pos_));
    r->pos_ += step;
    return step;
  }
  static la_int64_t SeekCb(archive*, void* self, la_int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(self);
    const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos_ : r->size_;
    if (base + offset < 0) return ARCHIVE_FATAL;
    r->pos_ = base + offset;
    return r->pos_;
  }

  archive* a_ = nullptr;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t pos_ = 0;
  std::int64_t ordinal_ = -1;
  char buf_[kReadBlock];
};

class ArchiveMedium;

class ArchiveFile : public VolumeFile {
 public:
  ArchiveFile(std::shared_ptr<ArchiveMedium> medium, std::uint64_t key, std::string where)
      : medium_(std::move(medium)), key_(key), where_(std::move(where)) {}
  ~ArchiveFile() override;
  IoCode Start();
  IoCode Read(void* buf, std::size_t n, std::size_t& got) override;
  IoCode Seek(std::int64_t pos) override;

 private:
  std::shared_ptr<ArchiveMedium> medium_;
  std::uint64_t key_;
  std::string where_;
  // Reads from the reader up to n bytes, held against the size the
  // archive declares: data that end before it or go on past it are damage.
  IoCode Stream(void* buf, std::size_t n, std::size_t& got);
  std::unique_ptr<Reader> reader_;
  std::string kept_;  // the data, when the walk kept it
  bool fromKept_ = false;
  std::int64_t pos_ = 0;
};

class ArchiveMedium : public Medium {
 public:
  using Medium::Medium;

  // A reader from the archive's start.
  std::unique_ptr<Reader> NewReader(std::string& error) const {
    return Reader::Open(FileDescriptor(), FileSize(), error);
  }

  struct FileData {
    std::int64_t ordinal = 0;
    // The size the archive declares; -1 where it tells none (its data are
    // then read as they come).
    std::int64_t size = -1;
    bool opened = false;  // read once already: not worth keeping again
    bool badSize = false;  // a size no file can have: the entry is damaged
  };

  // A reader positioned at the header of file `key`, its data next; or
  // the data themselves, when the walk kept them.
  IoCode Position(std::uint64_t key, std::string_view where, std::unique_ptr<Reader>& reader, std::string& kept,
                  bool& fromKept) {
    FileData& file = files_[key];
    file.opened = true;
    fromKept = false;
    if (file.badSize) {
      Damage(where, "ung\u00fcltige Gr\u00f6\u00dfe im Archiv");
      return kReadError;
    }
    if (const auto k = kept_.find(file.ordinal); k != kept_.end()) {
      kept = std::move(k->second);
      keptBytes_ -= static_cast<std::int64_t>(kept.size());
      kept_.erase(k);
      fromKept = true;
      return kOk;
    }
    if (spare_ != nullptr && spare_->Ordinal() < file.ordinal) {
      reader = std::move(spare_);
    } else {
      spare_.reset();
      std::string error;
      reader = NewReader(error);
      if (reader == nullptr) {
        Damage(where, "Archiv nicht lesbar: " + error);
        return kReadError;
      }
    }
    while (reader->Ordinal() < file.ordinal) {
      archive_entry* entry = nullptr;
      if (reader->Next(entry) != ARCHIVE_OK) {
        Damage(where, "Archiv besch\u00e4digt: " + reader->Error());
        reader.reset();
        return kReadError;
      }
      if (reader->Ordinal() < file.ordinal) Keep(*reader);
    }
    return kOk;
  }

  // The declared size of file `key`, -1 when the archive tells none.
  std::int64_t SizeOf(std::uint64_t key) { return files_[key].size; }

  // A reader done with its file, for the next opening further on.
  void GiveBack(std::unique_ptr<Reader> reader) { spare_ = std::move(reader); }

 protected:
  IoCode ReadDir(const VolumeEntry& dir, std::string_view where, std::vector<VolumeEntry>& out) override {
    if (const IoCode code = Index(where); code != kOk) return code;
    out = children_[dir.key];
    return kOk;
  }

  IoCode OpenEntry(const VolumeEntry& file, std::string_view where, std::unique_ptr<VolumeFile>& out) override {
    auto opened = std::make_unique<ArchiveFile>(std::static_pointer_cast<ArchiveMedium>(shared_from_this()), file.key,
                                                std::string(where));
    if (const IoCode code = opened->Start(); code != kOk) return code;
    out = std::move(opened);
    return kOk;
  }

 private:
  // What the walk over the headers knows of the entries before the next.
  struct Walk {
    std::unordered_map<std::string, std::uint64_t> byPath{{"", 0}};  // upper-cased paths
    std::unordered_map<std::string, std::uint64_t> fileByRawPath;   // for the hard links
    std::uint64_t nextDir = kDirKeyBase;
  };

  // The walk over every header, once.
  IoCode Index(std::string_view where) {
    if (indexed_) return kOk;
    std::string error;
    std::unique_ptr<Reader> reader = NewReader(error);
    if (reader == nullptr) {
      Damage(where, "Archiv nicht lesbar: " + error);
      return kReadError;
    }
    indexed_ = true;
    children_[0];
    Walk walk;
    for (;;) {
      archive_entry* e = nullptr;
      const int rc = reader->Next(e);
      if (rc == ARCHIVE_EOF) break;
      if (rc != ARCHIVE_OK) {
        // What was read before the damage stays readable.
        Damage(where, "Archiv besch\u00e4digt: " + reader->Error());
        break;
      }
      IndexEntry(*reader, e, walk);
    }
    for (const auto& [key, data] : files_) ordinalToKey_.emplace(data.ordinal, key);
    return kOk;
  }

  // The entry at the reader's header: a directory, a file or a second
  // name of a file, when it has a DOS path; left out otherwise.
  void IndexEntry(const Reader& reader, archive_entry* e, Walk& walk) {
    std::vector<std::string> names;
    const char* raw = nullptr;
    if (!EntryNames(e, names, raw)) return;
    const mode_t type = Lib().archive_entry_filetype(e);
    const char* link = Lib().archive_entry_hardlink(e);
    const bool isDir = type == AE_IFDIR;
    if (!isDir && type != AE_IFREG && link == nullptr) return;  // links, devices: no DOS files
    std::string at;
    const std::uint64_t parent = DirectoryChain(names, walk, at);
    if (names.size() > 1 && parent == 0) return;  // a file in the way of a directory
    const std::string full = at + "\\" + names.back();
    std::tm t{};
    const std::time_t mtime = Lib().archive_entry_mtime(e);
    const bool haveTime = Lib().archive_entry_mtime_is_set(e) && ::localtime_r(&mtime, &t) != nullptr;
    if (isDir) {
      if (const std::uint64_t key = DirKey(full, parent, names.back(), walk); key != 0 && haveTime) {
        for (VolumeEntry& m : children_[parent]) {
          if (m.key == key) {
            m.date = DosDate(t);
            m.time = DosTime(t);
          }
        }
      }
      return;
    }
    if (walk.byPath.count(full) != 0) return;  // the first of two entries of one name counts
    VolumeEntry m;
    m.name = names.back();
    m.attr = kAttrArchive;
    if ((Lib().archive_entry_perm(e) & S_IWUSR) == 0) m.attr |= kAttrReadOnly;
    if (m.name.front() == '.') m.attr |= kAttrHidden;
    m.key = static_cast<std::uint64_t>(reader.Ordinal()) + 1;
    if (haveTime) {
      m.date = DosDate(t);
      m.time = DosTime(t);
    }
    FileData data = FileDataOf(reader, e);
    if (link != nullptr && !LinkedData(link, walk, data)) return;
    walk.fileByRawPath[raw] = m.key;
    m.size = std::max<std::int64_t>(data.size, 0);
    files_[m.key] = data;
    walk.byPath[full] = m.key;
    children_[parent].push_back(std::move(m));
  }

  // The DOS names of the entry's path, upper-cased, and the path as the
  // archive stores it (`raw`): false when it has none, for want of a code
  // page 437 spelling, a name that is no DOS name, or a "..".
  static bool EntryNames(archive_entry* e, std::vector<std::string>& names, const char*& raw) {
    const char* utf8 = nullptr;
    {
      const Utf8Names utf8Names;
      utf8 = Lib().archive_entry_pathname_utf8(e);
      raw = Lib().archive_entry_pathname(e);
    }
    if (raw == nullptr) return false;
    std::string path;
    if (utf8 != nullptr) {
      auto cp = Utf8ToCp437Exact(utf8);
      if (!cp) return false;  // no code page 437 spelling: invisible
      path = std::move(*cp);
    } else {
      path = raw;  // no UTF-8 spelling: the bytes as a DOS program wrote them, code page 437
    }
    // The names of the path; "." and empty ones dropped, ".." refused.
    std::size_t from = 0;
    while (from <= path.size()) {
      const auto slash = path.find('/', from);
      const std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      from = slash == std::string::npos ? path.size() + 1 : slash + 1;
      if (name.empty() || name == ".") continue;
      const std::string upper = UpperAscii(name);
      if (name == ".." || !IsShortName(upper)) return false;
      names.push_back(upper);
    }
    return !names.empty();
  }

  // The directories on the way to the entry `names` name, made where the
  // archive names none; `at` becomes their path. The key of the last, 0
  // when a file is in the way (or the entry lies in the root).
  std::uint64_t DirectoryChain(const std::vector<std::string>& names, Walk& walk, std::string& at) {
    std::uint64_t parent = 0;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      at += "\\" + names[i];
      parent = DirKey(at, parent, names[i], walk);
      if (parent == 0) break;
    }
    return parent;
  }

  // The data of the file at the reader's header: its place and declared size.
  static FileData FileDataOf(const Reader& reader, archive_entry* e) {
    FileData data;
    data.ordinal = reader.Ordinal();
    if (Lib().archive_entry_size_is_set(e)) {
      // A size is a count of bytes only where a file could have it; a
      // negative one (a header's 64-bit size of all ones) or one past
      // what the archive could ever unpack to is damage of the entry,
      // found before anything is allocated for it.
      const std::int64_t declared = Lib().archive_entry_size(e);
      data.badSize = declared < 0 || declared > kMostFileBytes;
      // A size of 0 may be one the archive does not tell: read as it comes.
      data.size = data.badSize || declared == 0 ? -1 : declared;
    }
    return data;
  }

  // A second name of a file before it: its data are that file's. False
  // when the archive holds no such file before it.
  bool LinkedData(const char* link, const Walk& walk, FileData& data) {
    const auto target = walk.fileByRawPath.find(link);
    if (target == walk.fileByRawPath.end()) return false;
    data = files_[target->second];
    data.opened = false;
    return true;
  }

  // The key of directory `path` (below `parent`), made when it is new; 0
  // when a file has that name.
  std::uint64_t DirKey(const std::string& path, std::uint64_t parent, const std::string& name, Walk& walk) {
    if (const auto it = walk.byPath.find(path); it != walk.byPath.end()) {
      return it->second >= kDirKeyBase ? it->second : 0;
    }
    const std::uint64_t key = walk.nextDir++;
    walk.byPath[path] = key;
    VolumeEntry m;
    m.name = name;
    m.attr = kAttrDirectory;
    m.key = key;
    children_[parent].push_back(std::move(m));
    children_[key];
    return key;
  }

  // The data of the file at the reader's header, kept for its opening
  // when it is small and has not been read yet.
  void Keep(Reader& reader) {
    const auto it = ordinalToKey_.find(reader.Ordinal());
    if (it == ordinalToKey_.end()) return;
    const FileData& file = files_[it->second];
    if (file.opened || file.size < 0 || file.size > kKeepFileBytes || keptBytes_ + file.size > kKeepTotalBytes ||
        kept_.count(file.ordinal) != 0) {
      return;
    }
    std::string data;
    data.resize(static_cast<std::size_t>(file.size));
    std::size_t got = 0;
    while (got < data.size()) {
      const la_ssize_t r = reader.Data(data.data() + got, data.size() - got);
      if (r <= 0) return;  // its own opening will meet the damage and say so
      got += static_cast<std::size_t>(r);
    }
    // One read past the declared end: the archive checks the entry (its
    // CRC) only there, and data that go on past the size are damage too.
    char past = 0;
    if (reader.Data(&past, 1) != 0) return;
    keptBytes_ += file.size;
    kept_.emplace(file.ordinal, std::move(data));
  }

  bool indexed_ = false;
  std::unordered_map<std::uint64_t, std::vector<VolumeEntry>> children_;
  std::unordered_map<std::uint64_t, FileData> files_;
  std::unordered_map<std::int64_t, std::uint64_t> ordinalToKey_;
  std::unordered_map<std::int64_t, std::string> kept_;
  std::int64_t keptBytes_ = 0;
  std::unique_ptr<Reader> spare_;
};

ArchiveFile::~ArchiveFile() {
  if (reader_ != nullptr) medium_->GiveBack(std::move(reader_));
}

IoCode ArchiveFile::Start() {
  pos_ = 0;
  if (const IoCode code = medium_->Position(key_, where_, reader_, kept_, fromKept_); code != kOk || fromKept_) {
    return code;
  }
  // A small file is read whole at once: positioning in it is then free
  // (the text library moves about in a file), where streamed data could
  // only be read again from the start of the archive.
  const std::int64_t size = medium_->SizeOf(key_);
  if (size < 0 || size > kKeepFileBytes) return kOk;
  std::string data(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (const IoCode code = Stream(data.data(), data.size(), got); code != kOk) return code;
  // One read past the last byte, which finds a shorter file too: the
  // entry's check (CRC, size) is made before any of it is used.
  char past = 0;
  std::size_t more = 0;
  if (const IoCode code = Stream(&past, 1, more); code != kOk) return code;
  kept_ = std::move(data);
  fromKept_ = true;
  pos_ = 0;
  medium_->GiveBack(std::move(reader_));
  return kOk;
}

IoCode ArchiveFile::Read(void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (fromKept_) {
    if (pos_ < static_cast<std::int64_t>(kept_.size())) {
      got = std::min(n, kept_.size() - static_cast<std::size_t>(pos_));
      std::memcpy(buf, kept_.data() + pos_, got);
      pos_ += static_cast<std::int64_t>(got);
    }
    return kOk;
  }
  return Stream(buf, n, got);
}

IoCode ArchiveFile::Stream(void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (reader_ == nullptr) return kReadError;
  const std::int64_t size = medium_->SizeOf(key_);
  auto* out = static_cast<char*>(buf);
  while (got < n) {
    const la_ssize_t r = reader_->Data(out + got, n - got);
    const std::int64_t at = pos_ + static_cast<std::int64_t>(got);
    std::string damage;
    if (r < 0) {
      damage = "Archiv besch\u00e4digt: " + reader_->Error();
    } else if (size >= 0 && r > 0 && at + r > size) {
      damage = "Daten l\u00e4nger als die Gr\u00f6\u00dfe im Archiv (" + std::to_string(size) + " Bytes)";
    } else if (size >= 0 && r == 0 && at < size) {
      damage = "Daten k\u00fcrzer als die Gr\u00f6\u00dfe im Archiv (" + std::to_string(at) + " statt " +
               std::to_string(size) + " Bytes)";
    }
    if (!damage.empty()) {
      medium_->Damage(where_, damage);
      reader_.reset();
      got = 0;
      return kReadError;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  pos_ += static_cast<std::int64_t>(got);
  return kOk;
}

IoCode ArchiveFile::Seek(std::int64_t pos) {
  if (pos < 0) return kReadError;
  if (fromKept_) {
    pos_ = pos;
    return kOk;
  }
  if (pos < pos_ || reader_ == nullptr) {
    // Streamed data go forward only: from the file's start again.
    reader_.reset();
    if (const IoCode code = Start(); code != kOk) return code;
    if (fromKept_) return Seek(pos);
  }
  char skip[4096];
  while (pos_ < pos) {
    std::size_t got = 0;
    if (const IoCode code = Read(skip, static_cast<std::size_t>(std::min<std::int64_t>(sizeof skip, pos - pos_)), got);
        code != kOk) {
      return code;
    }
    if (got == 0) break;  // past the end: reads give nothing
  }
  pos_ = std::max(pos_, pos);
  return kOk;
}

}  // namespace

std::shared_ptr<Medium> OpenArchive(Fd& fd, std::int64_t size, const std::string& hostFile, char letter,
                                    std::string& why) {
  if (LoadArchiveLibrary() == nullptr) {
    why = "libarchive nicht ladbar";
    return nullptr;
  }
  // An archive is what libarchive reads a first header of.
  bool isArchive = false;
  {
    std::unique_ptr<Reader> probe = Reader::Open(fd.Get(), size, why);
    archive_entry* entry = nullptr;
    if (probe != nullptr) {
      isArchive = probe->Next(entry) != ARCHIVE_FATAL;
      if (!isArchive) why = probe->Error();
    }
  }
  if (!isArchive) return nullptr;
  return std::make_shared<ArchiveMedium>(std::move(fd), size, hostFile, letter);
}

}  // namespace qz::platform
