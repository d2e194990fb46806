#include "platform/host/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/host/text/cp437.h"
#include "platform/host/dos/dir_cache.h"
#include "platform/host/codes/file_attr.h"
#include "platform/host/dos/drives.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/sys/signal_regime.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/sys/timestamp.h"

namespace qz::platform {
namespace {

constexpr char kCtrlZ = 26;

IoCode FromErrno(IoOp op) { return DosErrorFromErrno(errno, op); }

IoCode HostPathOf(std::string_view dosPath, bool mayCreate, std::string& host) {
  const DriveMap& drives = Drives();
  return drives.ToHost(drives.FullPathAsWritten(dosPath), mayCreate, host);
}

IoCode HostPathOf(std::string_view dosPath, std::string& host, bool& knownRegular) {
  const DriveMap& drives = Drives();
  return drives.ToHost(drives.FullPathAsWritten(dosPath), false, host, knownRegular);
}

// The volume of the drive a DOS path is on, null for a folder drive;
// `below` gets the full path's part after the drive's root.
Volume* VolumeOfPath(std::string_view dosPath, std::string& below) {
  const DriveMap& drives = Drives();
  const std::string full = drives.FullPath(dosPath);
  Volume* volume = drives.VolumeOf(full[0]);
  if (volume != nullptr) below = BelowRoot(full);
  return volume;
}

// NUL and CON, which are no files of any directory: true when `dosPath`
// names one, with `code` the result of opening it.
bool OpenDevice(std::string_view dosPath, OpenMode mode, Fd& fd, IoCode& code) {
  const DosDevice dev = DeviceOf(dosPath);
  if (dev != DosDevice::kNul && dev != DosDevice::kCon) return false;
  const int raw = dev == DosDevice::kNul
                      ? Sys().open("/dev/null", (mode == OpenMode::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0)
                      : Sys().dup(mode == OpenMode::kRead ? STDIN_FILENO : STDOUT_FILENO);
  code = raw < 0 ? FromErrno(IoOp::kOpen) : kOk;
  if (raw >= 0) fd = Fd(raw);
  return true;
}

// Opens `host` only if it is a regular file. The opening does not block
// (a fifo put in the file's place after the test would wait for a writer
// for ever); what it opened is tested again, so that a fifo, a socket or a
// device is never read or written as a file.
IoCode OpenRegular(const std::string& host, int flags, IoOp op, Fd& fd, mode_t mode = 0666,
                   struct stat* found = nullptr) {
  Fd opened(Sys().open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
  struct stat own {};
  struct stat& st = found != nullptr ? *found : own;
  if (!opened.IsOpen()) return FromErrno(op);
  if (Sys().fstat(opened.Get(), &st) != 0) return FromErrno(op);
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  // O_NONBLOCK changes nothing on a regular file (reads and writes of disk
  // files never answer EAGAIN), so it stays: two calls less per file.
  fd = std::move(opened);
  return kOk;
}

// The process's umask, read once (reading it means setting it).
mode_t Umask() {
  static const mode_t mask = [] {
    const mode_t m = Sys().umask(0);
    Sys().umask(m);
    return m;
  }();
  return mask;
}

// The permissions of a copy made over permissions `base` (those of the
// file it empties, or the usual ones of a new file) from a source with
// permissions `sourceMode`: without the read permissions the source lacks,
// and always writable by its owner.
mode_t CopyMode(mode_t base, unsigned sourceMode) {
  constexpr mode_t kReads = S_IRUSR | S_IRGRP | S_IROTH;
  return (base & ~(kReads & ~static_cast<mode_t>(sourceMode))) | S_IWUSR;
}

FileStamp StampOf(const struct stat& st) {
  return {FileIdOf(st),
          static_cast<std::int64_t>(st.st_size),
          Ns(st.st_mtim),
          Ns(st.st_ctim),
          static_cast<std::uint32_t>(st.st_mode)};
}

constexpr int OpenFlags(OpenMode mode) {
  return mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
}

// The letter of drive number `driveNumber` (0 the current drive, 1 A:),
// or 0 when it names no mapped drive.
char MappedDriveLetter(const DriveMap& drives, int driveNumber) {
  if (driveNumber < 0 || driveNumber > 26) return 0;
  const char letter = driveNumber == 0 ? drives.CurrentDrive() : static_cast<char>('A' + driveNumber - 1);
  return drives.IsMapped(letter) ? letter : 0;
}

}  // namespace

File::~File() {
  if (partial_) ClearPartialFile();
}

IoCode File::Open(std::string_view dosPath, OpenMode mode) {
  Close();
  regular_ = stamped_ = false;
  name_ = FullPath(dosPath);
  if (IoCode code; OpenDevice(dosPath, mode, fd_, code)) return code;
  return OpenEntry(dosPath, mode);
}

IoCode File::OpenEntry(std::string_view dosPath, OpenMode mode) {
  if (Volume* volume = Drives().VolumeOf(name_[0])) return OpenOnVolume(*volume, mode);
  std::string host;
  bool knownRegular = false;
  if (const IoCode code = HostPathOf(dosPath, host, knownRegular); code != kOk) return code;
  // A file for reading that the directory's current listing shows regular
  // needs no look before the opening, which checks it again.
  if (mode != OpenMode::kRead || !knownRegular) {
    struct stat st {};
    if (Sys().stat(host.c_str(), &st) != 0) return FromErrno(IoOp::kOpen);
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
    // DOS refuses writing to a file whose read-only attribute is set, also
    // for the administrator.
    if (mode != OpenMode::kRead && (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  }
  return OpenHost(host, mode);
}

IoCode File::OpenHost(const std::string& host, OpenMode mode) {
  struct stat st {};
  const IoCode code = OpenRegular(host, OpenFlags(mode), IoOp::kOpen, fd_, 0666, &st);
  if (code != kOk) return code;
  // DOS refuses writing to a file whose read-only attribute is set, also
  // for the administrator; this holds for the file just opened, should it
  // have changed since it was looked at.
  if (mode != OpenMode::kRead && (st.st_mode & S_IWUSR) == 0) {
    fd_.Close();
    return kAccessDenied;
  }
  regular_ = stamped_ = true;
  stamp_ = StampOf(st);
  return kOk;
}

IoCode File::OpenFound(std::string_view dosPath, const std::string& foundHost, std::uint8_t foundAttr,
                       OpenMode mode) {
  // What the search found is that entry, whatever its name: CON.TXT in
  // a folder or on a medium is a file there, never the console.
  Close();
  regular_ = stamped_ = false;
  name_ = FullPath(dosPath);
  if (foundHost.empty()) return OpenEntry(dosPath, mode);
  if ((foundAttr & kAttrDirectory) != 0) return kAccessDenied;
  if (mode != OpenMode::kRead && (foundAttr & kAttrReadOnly) != 0) return kAccessDenied;
  return OpenHost(foundHost, mode);
}

IoCode File::OpenOnVolume(Volume& volume, OpenMode mode) {
  if (name_.size() > kMaxDosPath) return kPathNotFound;
  std::unique_ptr<VolumeFile> file;
  if (const IoCode code = volume.Open(BelowRoot(name_), mode, file, volumeFileSize_, volumeFileId_); code != kOk) {
    return code;
  }
  volumeFile_ = std::move(file);
  return kOk;
}

IoCode File::Create(std::string_view dosPath) { return CreateUnless(dosPath, nullptr, nullptr); }

IoCode File::CreateUnless(std::string_view dosPath, const FileId* keep, bool* isKeep) {
  return CreateWith(dosPath, O_TRUNC, keep, isKeep);
}

IoCode File::CreateCopyOf(std::string_view dosPath, File& source, CopyRefusal& refusal) {
  return CreateCopyAt(dosPath, nullptr, source, refusal);
}

IoCode File::CreateCopyAt(std::string_view dosPath, const std::string* host, File& source, CopyRefusal& refusal) {
  refusal = CopyRefusal::kNone;
  // A source that tells nothing of itself is copied with the usual mode.
  CopyOrigin origin{S_IRUSR | S_IRGRP | S_IROTH, {}};
  const std::string& from = source.Name();
  if (from.size() >= 3 && from[1] == ':') origin.tree = from.substr(0, 3);
  FileId id;
  const bool known = source.CopySourceState(id, origin.mode);
  bool isSource = false;
  const IoCode code = host != nullptr ? CreateAt(dosPath, *host, O_TRUNC, known ? &id : nullptr, &isSource, &origin)
                                      : CreateWith(dosPath, O_TRUNC, known ? &id : nullptr, &isSource, &origin);
  refusal = isSource ? CopyRefusal::kIsSource : origin.refusal;
  return code;
}

bool File::CopySourceState(FileId& id, unsigned& mode) const {
  if (!fd_.IsOpen()) return false;
  if (stamped_) {
    id = stamp_.id;
    mode = stamp_.mode;
    return true;
  }
  struct stat st {};
  if (Sys().fstat(fd_.Get(), &st) != 0) return false;
  id = FileIdOf(st);
  mode = static_cast<unsigned>(st.st_mode);
  return true;
}

void File::StartCreate(std::string_view dosPath) {
  Close();
  regular_ = stamped_ = false;
  name_ = FullPath(dosPath);
}

IoCode File::CreateNew(std::string_view dosPath) { return CreateWith(dosPath, O_EXCL, nullptr, nullptr); }

IoCode File::CreateWith(std::string_view dosPath, int flags, const FileId* keep, bool* isKeep, CopyOrigin* origin) {
  Close();
  regular_ = stamped_ = false;
  if (isKeep != nullptr) *isKeep = false;
  name_ = FullPath(dosPath);
  // A copy's name is that of the entry it copies: a file, never a device.
  if (IoCode code; origin == nullptr && OpenDevice(dosPath, OpenMode::kWrite, fd_, code)) return code;
  if (std::string below; Volume* volume = VolumeOfPath(dosPath, below)) {
    std::unique_ptr<VolumeFile> file;
    if (const IoCode code = volume->Create(below, file); code != kOk) return code;
    volumeFile_ = std::move(file);
    return kOk;
  }
  std::string host;
  if (const IoCode code = HostPathOf(dosPath, true, host); code != kOk) return code;
  return CreateAt(dosPath, host, flags, keep, isKeep, origin);
}

IoCode File::CreateAt(std::string_view dosPath, const std::string& host, int flags, const FileId* keep, bool* isKeep,
                      CopyOrigin* origin) {
  struct stat st {};
  // lstat first: for every entry but a link it is what stat would say.
  bool existed = Sys().lstat(host.c_str(), &st) == 0;
  const bool link = existed && S_ISLNK(st.st_mode);
  if (link) existed = Sys().stat(host.c_str(), &st) == 0;
  if (existed && keep != nullptr && FileIdOf(st) == *keep) {
    if (isKeep != nullptr) *isKeep = true;
    return kAccessDenied;
  }
  if (link && origin != nullptr && !origin->tree.empty()) {
    // A copy is not written through a link into its source's drive, nor
    // through one whose end cannot be told.
    if (!existed) return kAccessDenied;
    bool within = false;
    if (DirWithin(dosPath, origin->tree, within) == kOk && within) {
      origin->refusal = CopyRefusal::kInSourceTree;
      return kAccessDenied;
    }
  }
  if (existed) {
    if ((flags & O_EXCL) != 0) return kAccessDenied;
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
    if ((st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  }
  // A copy takes away the read permissions its source lacks, from a new
  // file as from one it empties, and keeps its owner's write permission.
  const mode_t mode = origin == nullptr ? 0666 : CopyMode(existed ? st.st_mode & 07777 : 0666 & ~Umask(), origin->mode);
  OwnChange change(host);
  if (deleteOnSignal_) {
    // Before the file is made, so that no moment is left when it is.
    SetPartialFile(host);
    partial_ = true;
  }
  IoCode code = OpenRegular(host, O_RDWR | O_CREAT | flags, IoOp::kCreate, fd_, mode);
  const bool opened = code == kOk;
  // What the umask leaves of a new file's mode, or the mode of a file
  // emptied, is set where it is not the copy's (rarely: a umask that takes
  // the owner's write bit, a file there that others could read).
  const mode_t has = existed ? st.st_mode & 07777 : mode & ~Umask();
  if (opened && origin != nullptr && has != mode && Sys().fchmod(fd_.Get(), mode) != 0) {
    code = FromErrno(IoOp::kCreate);
    fd_.Close();
  }
  regular_ = code == kOk;
  if (code != kOk && partial_) {
    ClearPartialFile();
    partial_ = false;
  }
  if (opened) {
    change.Made(true);
  } else {
    change.Failed();
  }
  return code;
}

bool File::CreateFresh(const std::string& host, mode_t mode, IoCode& code) {
  OwnChange change(host);
  if (deleteOnSignal_) {
    SetPartialFile(host);
    partial_ = true;
  }
  // O_EXCL makes a new regular file or nothing: no look at it is needed,
  // neither before nor after.
  Fd made(Sys().open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
  // What the umask leaves of the mode is set where it is not the copy's.
  if (made.IsOpen() && (mode & ~Umask()) != mode && Sys().fchmod(made.Get(), mode) != 0) {
    const int err = errno;
    made.Close();
    Sys().unlink(host.c_str());
    errno = err;
  }
  if (!made.IsOpen()) {
    const int err = errno;
    if (partial_) {
      ClearPartialFile();
      partial_ = false;
    }
    change.Failed();
    if (err == EEXIST) return false;
    code = DosErrorFromErrno(err, IoOp::kCreate);
    return true;
  }
  change.Made(true);
  fd_ = std::move(made);
  regular_ = true;
  code = kOk;
  return true;
}

IoCode File::Read(void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (volumeFile_ != nullptr) return volumeFile_->Read(buf, n, got);
  if (!fd_.IsOpen()) return kFileNotOpen;
  // One read: a regular file gives what it holds; a device (the console)
  // gives what there is now, and waiting for more would wait for keys.
  const ssize_t r = ReadSome(fd_.Get(), buf, n);
  if (r < 0) return FromErrno(IoOp::kRead);
  got = static_cast<std::size_t>(r);
  return kOk;
}

IoCode File::Write(const void* buf, std::size_t n, std::size_t& put) {
  put = 0;
  if (volumeFile_ != nullptr) return volumeFile_->Write(buf, n, put);
  if (!fd_.IsOpen()) return kFileNotOpen;
  const int err = WriteAll(fd_.Get(), buf, n);
  if (err != 0) return DosErrorFromErrno(err, IoOp::kWrite);
  put = n;
  return kOk;
}

IoCode File::Seek(std::int64_t pos) {
  if (volumeFile_ != nullptr) return volumeFile_->Seek(pos);
  if (!fd_.IsOpen()) return kFileNotOpen;
  if (Sys().lseek(fd_.Get(), static_cast<off_t>(pos), SEEK_SET) < 0) return FromErrno(IoOp::kRead);
  return kOk;
}

IoCode File::Size(std::int64_t& size) {
  size = 0;
  if (volumeFile_ != nullptr) {
    size = volumeFileSize_;
    return kOk;
  }
  if (!fd_.IsOpen()) return kFileNotOpen;
  struct stat st {};
  if (Sys().fstat(fd_.Get(), &st) != 0) return FromErrno(IoOp::kRead);
  size = st.st_size;
  return kOk;
}

IoCode File::Id(FileId& id) {
  id = {};
  if (volumeFile_ != nullptr) {
    id = volumeFileId_;
    return kOk;
  }
  if (!fd_.IsOpen()) return kFileNotOpen;
  struct stat st {};
  if (Sys().fstat(fd_.Get(), &st) != 0) return FromErrno(IoOp::kRead);
  id = FileIdOf(st);
  return kOk;
}

IoCode File::Close() {
  volumeFile_.reset();
  if (!fd_.IsOpen()) return kOk;
  const int err = fd_.Close();
  if (partial_) {
    ClearPartialFile();
    partial_ = false;
  }
  return err == 0 ? kOk : DosErrorFromErrno(err, IoOp::kClose);
}

IoCode TextReader::Open(std::string_view dosPath) {
  pos_ = len_ = endOfText_ = 0;
  eof_ = false;
  return file_.Open(dosPath, OpenMode::kRead);
}

IoCode TextReader::OpenFound(std::string_view dosPath, const std::string& foundHost, std::uint8_t foundAttr) {
  pos_ = len_ = endOfText_ = 0;
  eof_ = false;
  return file_.OpenFound(dosPath, foundHost, foundAttr, OpenMode::kRead);
}

IoCode TextReader::Fill() {
  if (pos_ < len_ || eof_) return kOk;
  std::size_t got = 0;
  const IoCode code = file_.Read(buf_, kBuffer, got);
  pos_ = 0;
  len_ = got;
  const auto* end = static_cast<const char*>(std::memchr(buf_, kCtrlZ, got));
  endOfText_ = end != nullptr ? static_cast<std::size_t>(end - buf_) : got;
  if (code != kOk) return code;
  // A short read is a regular file's end: the buffer is taken, then no
  // more. A device ends when it gives nothing.
  if (got == 0 || (got < kBuffer && file_.Regular())) eof_ = true;
  return kOk;
}

bool TextReader::AtEndAfterFill(IoCode& code) {
  code = Fill();
  if (code != kOk) return true;
  return pos_ >= len_ || buf_[pos_] == kCtrlZ;
}

IoCode TextReader::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    if (const IoCode code = Fill(); code != kOk) return code;
    if (pos_ >= len_) return kOk;  // end of file ends the line
    // The run of the buffer up to the line's end, or the file's, at once.
    const char* const from = buf_ + pos_;
    const char* const to = buf_ + len_;
    // The CR first, then a Ctrl-Z before it: two scans of the line itself
    // instead of a look at each byte.
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(to - from)));
    if (cr == nullptr) cr = to;
    const auto* eof = static_cast<const char*>(std::memchr(from, kCtrlZ, static_cast<std::size_t>(cr - from)));
    const char* const stop = eof != nullptr ? eof : cr;
    const std::size_t room = kMaxLine - std::min(line.size(), kMaxLine);
    line.append(from, std::min(static_cast<std::size_t>(stop - from), room));
    pos_ = static_cast<std::size_t>(stop - buf_);
    if (stop == to) continue;
    if (*stop == kCtrlZ) return kOk;  // left in place: the file ends here
    ++pos_;
    if (const IoCode code = Fill(); code != kOk) return code;
    if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;
    return kOk;
  }
}

IoCode TextReader::Close() { return file_.Close(); }

IoCode DirWriter::Open(std::string_view dosDir) {
  Close();
  dosDir_.clear();
  const DriveMap& drives = Drives();
  const std::string full = drives.FullPathAsWritten(dosDir);
  std::string host;
  if (const IoCode code = drives.ToHost(full, false, host); code != kOk) return code;
  bool isDirectory = false;
  if (batch_.Begin(host, isDirectory) == nullptr) return isDirectory ? kAccessDenied : kPathNotFound;
  dosDir_ = full;
  if (dosDir_.back() != '\\') dosDir_ += '\\';
  hostDir_ = host == "/" ? std::string() : host;
  return kOk;
}

const DirListing* DirWriter::PlainName(std::string_view dosPath, std::string_view& name, bool devices) const {
  const DirListing* listing = batch_.Listing();
  name = dosPath.substr(std::min(dosPath.size(), dosDir_.size()));
  const bool plain = listing != nullptr && !dosDir_.empty() && dosPath.size() <= kMaxDosPath &&
                     dosPath.substr(0, dosDir_.size()) == dosDir_ && !name.empty() &&
                     name.find_first_of("\\/*?") == std::string_view::npos && name != "." && name != ".." &&
                     (!devices || DeviceOf(dosPath) == DosDevice::kNone);
  return plain ? listing : nullptr;
}

std::string DirWriter::FreshHost(std::string_view dosPath, bool devices) const {
  std::string_view name;
  const DirListing* listing = PlainName(dosPath, name, devices);
  if (listing == nullptr || listing->Find(name) != nullptr) return {};
  return JoinHostPath(hostDir_, Cp437NameToHost(name));
}

std::string DirWriter::HeldHost(std::string_view dosPath, bool devices) const {
  std::string_view name;
  const DirListing* listing = PlainName(dosPath, name, devices);
  const std::string* held = listing == nullptr ? nullptr : listing->Find(name);
  return held == nullptr ? std::string() : JoinHostPath(hostDir_, *held);
}

// A name the listing shows absent is created at once; a name it holds is
// looked at as ever, where the listing found it; one another program has
// made since the listing (the creation finds it there) goes the long way.
IoCode DirWriter::Create(std::string_view dosPath, File& file, const FileId* keep, bool* isKeep) {
  if (const std::string host = FreshHost(dosPath, true); !host.empty()) {
    file.StartCreate(dosPath);
    if (isKeep != nullptr) *isKeep = false;
    if (IoCode code; file.CreateFresh(host, 0666, code)) return code;
  } else if (const std::string there = HeldHost(dosPath, true); !there.empty()) {
    file.StartCreate(dosPath);
    if (isKeep != nullptr) *isKeep = false;
    return file.CreateAt(dosPath, there, O_TRUNC, keep, isKeep, nullptr);
  }
  return file.CreateUnless(dosPath, keep, isKeep);
}

IoCode DirWriter::CreateCopyOf(std::string_view dosPath, File& file, File& source, CopyRefusal& refusal) {
  if (const std::string host = FreshHost(dosPath, false); !host.empty()) {
    refusal = CopyRefusal::kNone;
    // A new file is neither the source nor a link anywhere.
    FileId id;
    unsigned sourceMode = S_IRUSR | S_IRGRP | S_IROTH;
    source.CopySourceState(id, sourceMode);
    file.StartCreate(dosPath);
    if (IoCode code; file.CreateFresh(host, CopyMode(0666 & ~Umask(), sourceMode), code)) return code;
  } else if (const std::string there = HeldHost(dosPath, false); !there.empty()) {
    file.StartCreate(dosPath);
    return file.CreateCopyAt(dosPath, &there, source, refusal);
  }
  return file.CreateCopyOf(dosPath, source, refusal);
}

void DirWriter::Close() {
  batch_.End();
  dosDir_.clear();
}

IoCode FileWatch::Look(std::string_view dosPath, FileStamp& stamp) {
  stamp = {};
  struct stat st {};
  if (!host_.empty() && dosPath == dosPath_) {
    if (Sys().stat(host_.c_str(), &st) == 0) {
      stamp = StampOf(st);
      return kOk;
    }
    host_.clear();  // gone: the name may open another entry now
  }
  const DriveMap& drives = Drives();
  const std::string full = drives.FullPathAsWritten(dosPath);
  std::string host;
  if (const IoCode code = drives.ToHost(full, false, host); code != kOk) return code;
  if (Sys().stat(host.c_str(), &st) != 0) return FromErrno(IoOp::kOpen);
  stamp = StampOf(st);
  // The host path the name would have if every part were spelled as in it.
  std::string spelled = drives.Root(full[0]);
  for (const std::string_view part : PathNames(std::string_view(full).substr(2))) {
    spelled = JoinHostPath(spelled, Cp437NameToHost(part));
  }
  dosPath_ = std::string(dosPath);
  host_ = spelled == host ? host : std::string();
  return kOk;
}

std::int64_t DiskFree(int driveNumber) {
  const DriveMap& drives = Drives();
  const char letter = MappedDriveLetter(drives, driveNumber);
  if (letter == 0) return -1;
  if (Volume* volume = drives.VolumeOf(letter)) return volume->FreeSpace();
  struct statvfs vfs {};
  if (Sys().statvfs(drives.Root(letter).c_str(), &vfs) != 0) return -1;
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

IoCode GetDir(int driveNumber, std::string& dir) {
  dir.clear();
  const DriveMap& drives = Drives();
  const char letter = MappedDriveLetter(drives, driveNumber);
  if (letter == 0) return kInvalidDrive;
  const std::string full = std::string(1, letter) + ":" + drives.CurrentDir(letter);
  if (drives.VolumeOf(letter) != nullptr) {
    dir = full;
    return kOk;
  }
  std::string host;
  if (const IoCode code = drives.ToHost(full, false, host); code != kOk) return kPathNotFound;
  if (!IsHostDirectory(host)) return kPathNotFound;
  dir = full;
  return kOk;
}

IoCode MakeDir(std::string_view dosPath) {
  if (std::string below; Volume* volume = VolumeOfPath(dosPath, below)) return volume->MakeDir(below);
  std::string host;
  if (const IoCode code = HostPathOf(dosPath, true, host); code != kOk) return code;
  OwnChange change(host);
  if (Sys().mkdir(host.c_str(), 0777) != 0) {
    const int err = errno;
    change.Failed();
    return DosErrorFromErrno(err, IoOp::kMakeDir);
  }
  change.Made(true);
  return kOk;
}

IoCode FileIdOf(std::string_view dosPath, FileId& id) {
  id = {};
  std::string below;
  if (Volume* volume = VolumeOfPath(dosPath, below)) {
    VolumeEntry entry;
    if (const IoCode code = volume->Find(below, entry); code != kOk) return code;
    id = volume->IdOf(entry);
    return kOk;
  }
  std::string host;
  if (const IoCode code = HostPathOf(dosPath, false, host); code != kOk) return code;
  struct stat st {};
  if (Sys().stat(host.c_str(), &st) != 0) return FromErrno(IoOp::kOpen);
  id = FileIdOf(st);
  return kOk;
}

IoCode DirWithin(std::string_view dosDir, std::string_view dosTree, bool& within) {
  within = false;
  FileId tree;
  if (const IoCode code = FileIdOf(dosTree, tree); code != kOk) return code;
  std::string dirBelow, treeBelow;
  Volume* const dirVolume = VolumeOfPath(dosDir, dirBelow);
  Volume* const treeVolume = VolumeOfPath(dosTree, treeBelow);
  if (dirVolume != nullptr || treeVolume != nullptr) {
    // A volume holds no host folder, nor a host folder a volume's.
    FileId d;
    if (const IoCode code = FileIdOf(dosDir, d); code != kOk) return code;
    within = dirVolume == treeVolume && Volume::Within(dirBelow, treeBelow);
    return kOk;
  }
  std::string host;
  if (const IoCode code = HostPathOf(dosDir, false, host); code != kOk) return code;
  char resolved[PATH_MAX];
  if (Sys().realpath(host.c_str(), resolved) == nullptr) return FromErrno(IoOp::kOpen);
  // Up from the directory itself to the host's root, one parent at a time.
  std::string at = resolved;
  for (;;) {
    struct stat st {};
    if (Sys().stat(at.c_str(), &st) != 0) return FromErrno(IoOp::kOpen);
    if (FileIdOf(st) == tree) {
      within = true;
      return kOk;
    }
    if (at == "/") return kOk;
    at = SplitHostPath(at).dir;
  }
}

IoCode DeleteFile(std::string_view dosPath) {
  if (std::string below; Volume* volume = VolumeOfPath(dosPath, below)) return volume->Delete(below);
  std::string host;
  if (const IoCode code = HostPathOf(dosPath, false, host); code != kOk) return code;
  struct stat st {};
  if (Sys().lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  OwnChange change(host);
  if (Sys().unlink(host.c_str()) != 0) {
    const int err = errno;
    change.Failed();
    return DosErrorFromErrno(err, IoOp::kOpen);
  }
  change.Made(false);
  return kOk;
}

IoCode RenameFile(std::string_view fromDosPath, std::string_view toDosPath) {
  if (std::string fromBelow; Volume* volume = VolumeOfPath(fromDosPath, fromBelow)) {
    std::string toBelow;
    VolumeOfPath(toDosPath, toBelow);
    return volume->Rename(fromBelow, toBelow);
  }
  std::string from, to;
  if (const IoCode code = HostPathOf(fromDosPath, false, from); code != kOk) return code;
  if (const IoCode code = HostPathOf(toDosPath, true, to); code != kOk) return code;
  const HostParent fromParent = SplitHostPath(from);
  const bool oneDir = fromParent.dir == SplitHostPath(to).dir;
  OwnChange toChange(to);
  std::optional<OwnChange> fromChange;
  if (!oneDir) fromChange.emplace(from);
  int rc = Sys().rename(from.c_str(), to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system that cannot rename without replacing: a second name,
    // which link never puts over an entry, then the first one goes.
    rc = Sys().link(from.c_str(), to.c_str());
    if (rc == 0 && Sys().unlink(from.c_str()) != 0) {
      const int err = errno;
      Sys().unlink(to.c_str());
      errno = err;
      rc = -1;
    }
  }
  if (rc != 0) {
    const int err = errno;
    toChange.Failed();
    if (fromChange) fromChange->Failed();
    return DosErrorFromErrno(err, IoOp::kOpen);
  }
  if (oneDir) {
    toChange.Made(true, fromParent.name);
  } else {
    toChange.Made(true);
    fromChange->Made(false);
  }
  return kOk;
}

}  // namespace qz::platform
