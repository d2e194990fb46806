// Files of the DOS side: byte files read and written in blocks, text files
// read by lines, and the directory operations on them. Every operation
// answers a DOS code (0 on success).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/dos/dir_cache.h"
#include "platform/host/codes/dos_error.h"
#include "platform/host/codes/file_attr.h"
#include "platform/host/sys/file_id.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/volume/volume.h"

namespace qz::platform {


// A state of a file: which file it is, its size and its modification and
// change times to the nanosecond.
struct FileStamp {
  FileId id;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  std::uint32_t mode = 0;  // kind and permissions
  bool operator==(const FileStamp&) const = default;
};

class DirWriter;

// Why the target of a copy was refused.
enum class CopyRefusal {
  kNone,
  kIsSource,      // it is the source itself (a hard link, a symlink, two drives over one folder)
  kInSourceTree,  // a link into the folder tree of the source's drive
};

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  // Opens an existing file. NUL reads as empty and takes every write; CON
  // is standard input or output.
  IoCode Open(std::string_view dosPath, OpenMode mode);
  // The same for the file a directory search has just found under
  // `dosPath`: it is opened at `foundHost`, where the search found it,
  // with the attributes `foundAttr` the search saw, without resolving its
  // path again; an empty `foundHost` (a search without host paths, on a
  // medium) opens it by its path. Either way it is that entry, opened as
  // a file, also under a device name (CON.TXT, NUL.KLK).
  IoCode OpenFound(std::string_view dosPath, const std::string& foundHost, std::uint8_t foundAttr, OpenMode mode);
  // Creates a file, or empties an existing one, for writing (and reading).
  IoCode Create(std::string_view dosPath);
  // The same, unless the file there is `keep` (another name of it): then
  // nothing is emptied, `isKeep` is set and the answer is 5.
  IoCode CreateUnless(std::string_view dosPath, const FileId* keep, bool* isKeep);
  // Creates (or empties) a file for a copy of open file `source`. Refused
  // with 5, `refusal` saying why, when the file there is `source` itself,
  // or a link into the folder tree of `source`'s drive (the medium, which
  // a copy never changes); a link there that leads nowhere is refused with
  // 5 as well, as the file it would make cannot be told. The copy never
  // grants more read access than its source (the usual mode less the
  // umask, without the read permissions the source lacks) and is always
  // writable by its owner. Its name is that of the entry it copies, so a
  // device name (CON.TXT) makes a file of that name, not the device.
  IoCode CreateCopyOf(std::string_view dosPath, File& source, CopyRefusal& refusal);
  // Creates a file that must not exist yet: 5 when there is one.
  IoCode CreateNew(std::string_view dosPath);
  // Reads up to n bytes; `got` is the count actually read (0 at the end);
  // fewer than n only at the end of a regular file. A device (CON) gives
  // what it has at once, never waiting to fill the buffer.
  IoCode Read(void* buf, std::size_t n, std::size_t& got);
  IoCode Write(const void* buf, std::size_t n, std::size_t& put);
  IoCode Seek(std::int64_t pos);
  IoCode Size(std::int64_t& size);
  IoCode Id(FileId& id);
  // The state of an open regular file as its opening found it, without
  // asking the host again; false for anything else.
  bool OpenedStamp(FileStamp& stamp) const {
    if (stamped_ && fd_.IsOpen()) stamp = stamp_;
    return stamped_ && fd_.IsOpen();
  }
  IoCode Close();
  bool IsOpen() const { return fd_.IsOpen() || volumeFile_ != nullptr; }
  // Whether it is a regular file, whose short read is its end.
  bool Regular() const { return regular_ || volumeFile_ != nullptr; }
  // Every file this object creates from now on is deleted by a signal that
  // ends the program from the moment it is made until it is closed, so
  // that no half of a file is left under its real name.
  void DeleteOnSignal() { deleteOnSignal_ = true; }
  // The DOS name it was opened under, for error reports.
  const std::string& Name() const { return name_; }

 private:
  // What a copy is made of (see CreateCopyOf).
  struct CopyOrigin {
    unsigned mode;      // the source's permissions
    std::string tree;   // the root of the source's drive ("A:\"); empty: not known
    CopyRefusal refusal = CopyRefusal::kNone;
  };
  IoCode CreateWith(std::string_view dosPath, int flags, const FileId* keep, bool* isKeep,
                    CopyOrigin* origin = nullptr);
  IoCode OpenOnVolume(Volume& volume, OpenMode mode);
  // Open without the device names: the entry `dosPath` names.
  IoCode OpenEntry(std::string_view dosPath, OpenMode mode);
  // CreateWith for `dosPath`, resolved to host path `host`.
  IoCode CreateAt(std::string_view dosPath, const std::string& host, int flags, const FileId* keep, bool* isKeep,
                  CopyOrigin* origin);
  // CreateCopyOf, at host path `*host` when given.
  IoCode CreateCopyAt(std::string_view dosPath, const std::string* host, File& source, CopyRefusal& refusal);
  friend class DirWriter;
  // The identity and permissions of this open file, for a copy of it: as
  // the opening found them, else asked of the host; false when neither.
  bool CopySourceState(FileId& id, unsigned& mode) const;
  // Forgets what the object had open, to make `dosPath` anew.
  void StartCreate(std::string_view dosPath);
  // Creates host path `host`, which must not exist, with permissions
  // `mode`: false, and nothing done, when there is an entry of that name
  // after all.
  bool CreateFresh(const std::string& host, mode_t mode, IoCode& code);
  // Opens host path `host`, known to be a regular file, for `mode`.
  IoCode OpenHost(const std::string& host, OpenMode mode);

  Fd fd_;
  // A file of a volume's drive, read through its volume instead of fd_.
  std::shared_ptr<VolumeFile> volumeFile_;
  std::int64_t volumeFileSize_ = 0;
  FileId volumeFileId_;
  std::string name_;
  bool deleteOnSignal_ = false;
  bool partial_ = false;  // the file is the one a signal would delete
  // What the opening of a regular file found (its fstat), empty otherwise.
  FileStamp stamp_;
  bool stamped_ = false;
  // A regular file: a read that brings fewer bytes than asked for has met
  // its end, so no further read is needed to learn it.
  bool regular_ = false;
};

// A text file read by the line rule of the print utility's files: a line
// ends at CR, an LF right after the CR goes with it, Ctrl-Z ends the file,
// and a line is kept up to 255 characters (the rest of it is skipped).
class TextReader {
 public:
  static constexpr std::size_t kMaxLine = 255;

  IoCode Open(std::string_view dosPath);
  // Opens the file a directory search has just found (File::OpenFound).
  IoCode OpenFound(std::string_view dosPath, const std::string& foundHost, std::uint8_t foundAttr);
  // Whether the file has no further line. A failing read shows in `code`.
  bool AtEnd(IoCode& code) {
    if (pos_ < len_) {
      code = kOk;
      return buf_[pos_] == kEndOfText;
    }
    return AtEndAfterFill(code);
  }
  IoCode ReadLine(std::string& line);
  // ReadLine without a copy where the buffer holds the whole line: `line`
  // then shows it in the buffer, valid until the next read of this
  // reader. A line the buffer does not hold whole (it goes on past the
  // buffer's end, or its CR is the buffer's last byte), one longer than
  // kMaxLine and one that meets Ctrl-Z are read by ReadLine into `room`,
  // and `line` shows `room`.
  IoCode ReadLineView(std::string_view& line, std::string& room) {
    if (pos_ < len_) {
      const char* const from = buf_ + pos_;
      const auto* cr = static_cast<const char*>(std::memchr(from, '\r', std::min(len_ - pos_, kMaxLine + 1)));
      // pos_ never passes a Ctrl-Z, so a CR before the buffer's first one
      // has none before it on its line.
      if (cr != nullptr && cr < buf_ + endOfText_ && (cr + 1 < buf_ + len_ || eof_)) {
        line = std::string_view(from, static_cast<std::size_t>(cr - from));
        pos_ = static_cast<std::size_t>(cr + 1 - buf_);
        if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;
        return kOk;
      }
    }
    const IoCode code = ReadLine(room);
    line = room;
    return code;
  }
  IoCode Close();
  const std::string& Name() const { return file_.Name(); }
  bool OpenedStamp(FileStamp& stamp) const { return file_.OpenedStamp(stamp); }

 private:
  static constexpr char kEndOfText = 26;  // Ctrl-Z
  // Makes sure a byte is buffered, unless the file is at its end.
  IoCode Fill();
  // AtEnd once the buffer has been read to its end.
  bool AtEndAfterFill(IoCode& code);

  File file_;
  static constexpr std::size_t kBuffer = 4096;
  char buf_[kBuffer];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  // Where the buffer's first Ctrl-Z is, len_ without one.
  std::size_t endOfText_ = 0;
  bool eof_ = false;
};

// A directory that is filled with files one after another (a copy): its
// path is resolved once, names its listing shows absent are created
// without a look at them first, and the directory's times are looked at
// once for all the files instead of around each (OwnBatch). Anything out
// of the ordinary (a name it holds, a device name, a path too long, a
// listing gone) goes the way of File::CreateUnless.
class DirWriter {
 public:
  DirWriter() = default;
  DirWriter(const DirWriter&) = delete;
  DirWriter& operator=(const DirWriter&) = delete;
  // For full DOS directory `dosDir` (with its closing backslash).
  IoCode Open(std::string_view dosDir);
  // File::CreateUnless and File::CreateCopyOf of `dosPath`, a name in
  // the directory, into `file`.
  IoCode Create(std::string_view dosPath, File& file, const FileId* keep, bool* isKeep);
  IoCode CreateCopyOf(std::string_view dosPath, File& file, File& source, CopyRefusal& refusal);
  // Whether the directory's listing shows no entry of plain name `dosPath`
  // (a copy's name, whatever it spells): then there is no old file to look
  // at before a copy is made there.
  bool Lacks(std::string_view dosPath) const { return !FreshHost(dosPath, false).empty(); }
  // Ends the batch of changes: one look at the directory's times.
  void Close();

 private:
  // The listing when `dosPath` is a plain name of this directory (`name`),
  // else null; with `devices`, a device name (NUL, CON) is none.
  const DirListing* PlainName(std::string_view dosPath, std::string_view& name, bool devices) const;
  // The host path of `dosPath` when it is a plain name of this directory
  // that its listing shows absent, or that it holds; empty otherwise. A
  // copy passes `devices` false: its name is a file's, whatever it spells.
  std::string FreshHost(std::string_view dosPath, bool devices) const;
  std::string HeldHost(std::string_view dosPath, bool devices) const;

  std::string dosDir_;
  std::string hostDir_;
  OwnBatch batch_;
};

// Looks at the state of the file a DOS path names (symlinks followed),
// again and again: a file read once and kept while it stays as it was.
// Where the host path spells every part as the DOS path does, no other
// entry can be what the name opens, so a look after the first is one
// stat; otherwise the name is resolved anew each time.
class FileWatch {
 public:
  IoCode Look(std::string_view dosPath, FileStamp& stamp);

 private:
  std::string dosPath_;
  std::string host_;  // the host path of dosPath_ when spelled so
};

// Free bytes on a drive (0 = the current drive, 1 = A:), -1 for an
// unmapped drive, 0 for a medium's.
std::int64_t DiskFree(int driveNumber);

// The current directory of a drive (0 = the current drive, 1 = A:) as a
// full path with its drive, "A:\" or "A:\QZ": 15 for an unmapped drive, 3
// when its host folder has gone.
IoCode GetDir(int driveNumber, std::string& dir);

IoCode MakeDir(std::string_view dosPath);
// The host file a DOS path names (symlinks followed): 2 or 3 when missing.
IoCode FileIdOf(std::string_view dosPath, FileId& id);
// Whether directory (or file) `dosDir` is directory `dosTree` or lies
// anywhere below it on the host once its symlinks are followed (however
// the drives are mapped); both must exist.
IoCode DirWithin(std::string_view dosDir, std::string_view dosTree, bool& within);
IoCode DeleteFile(std::string_view dosPath);
// Gives a file or directory a new name, in the same or another directory of
// its drive, as DOS does: never over an entry that is there (5), also when
// one appears at the same moment.
IoCode RenameFile(std::string_view fromDosPath, std::string_view toDosPath);

}  // namespace qz::platform
