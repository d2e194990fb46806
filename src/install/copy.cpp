#include "install/copy.h"

#include <array>
#include <cstring>

#include "common/paths.h"
#include "platform/console/console.h"
#include "platform/host/dos/drives.h"
#include "platform/host/dos/files.h"

namespace qz {

std::int16_t CopyErrorCode = 0;
std::string CopySourceDir;
std::string CopyTargetDir;
std::atomic<bool> CopyBreakFlag{false};
std::string CopyKeptDir;
unsigned long CopyKeptCount = 0;

namespace {

namespace pf = platform;

constexpr std::size_t kMaxList = 255;
constexpr std::string_view kSkippedName = "INSTALL.EXE";

pf::TextWindow copySavedWindow;
std::uint8_t copySavedAttr = pf::kBlankAttr;
pf::BreakHandler copySavedBreak = nullptr;

bool BreakPending() { return CopyBreakFlag.load(); }

// The one copy buffer, read into and written from alternately.
std::array<char, kCopyBlockSize> copyBuffer;
// The old target's bytes, compared with the source's before it is replaced.
std::array<char, kCopyBlockSize> copyOldBuffer;

// The target root of the run (CopySetPaths), below which the backup folder
// mirrors the subfolders.
std::string copyTargetRoot;
// The backup folder's stem for the root, and the highest number tried.
constexpr std::string_view kRootBackupStem = "SICHER";
constexpr int kBackupNumbers = 999;

void WriteLine(std::string_view text) { pf::ConsoleWriteLine(text); }

void WriteMessage(std::int16_t code) { WriteLine(CopyErrorText(code)); }

// Whether `path` leads into the folder tree of the drive of full path
// `onDrive` (the host folders compared by device and inode).
bool InDriveTree(std::string_view path, std::string_view onDrive) {
  bool within = false;
  return pf::DirWithin(path, onDrive.substr(0, pf::kDosRootLength), within) == pf::kOk && within;
}

// Whether the entry the directory search found last may be read: not a
// symbolic link that leads out of its drive's folder (the medium holding
// "SHADOW -> /etc/shadow" or "OUT -> ../outside"). Links that stay inside
// are the entries they point to.
bool StaysOnDrive(const std::string& found) { return !PathFoundEntry().link || InDriveTree(found, found); }

// Whether target directory `target` lies in the medium, the folder tree
// of `source`'s drive, into which nothing is ever written: two drive
// letters over one host folder, one drive mapped inside the other's, a
// target subdirectory that is a link into the medium. The directories are
// compared on the host, by device and inode, so links and bind mounts are
// seen. The refusal's code: -4 when `target` is `source` itself, -6 when
// it lies elsewhere in the medium; 0 when it lies outside.
std::int16_t TargetInMedium(const std::string& source, const std::string& target) {
  if (!InDriveTree(target, source)) return 0;
  pf::FileId s, t;
  const bool same = pf::FileIdOf(source, s) == pf::kOk && pf::FileIdOf(target, t) == pf::kOk && s == t;
  return same ? kCopySamePath : kCopyTargetInSource;
}

// Copies the rest of open file `from` into `to` through `buf`; the first
// failure of a read or write (a short write is a full disk).
template <std::size_t N>
pf::IoCode CopyData(pf::File& from, pf::File& to, std::array<char, N>& buf) {
  for (;;) {
    std::size_t got = 0, put = 0;
    if (const pf::IoCode code = from.Read(buf.data(), buf.size(), got); code != pf::kOk || got == 0) return code;
    const pf::IoCode code = to.Write(buf.data(), got, put);
    if (code != pf::kOk) return code;
    if (put < got) return pf::kWriteError;
  }
}

// Reads until `n` bytes or the end of the file are there.
pf::IoCode ReadFull(pf::File& file, char* buf, std::size_t n, std::size_t& got) {
  got = 0;
  while (got < n) {
    std::size_t part = 0;
    if (const pf::IoCode code = file.Read(buf + got, n - got, part); code != pf::kOk) return code;
    if (part == 0) break;
    got += part;
  }
  return pf::kOk;
}

// Whether open files `a` and `b` hold the same bytes; `code` the first
// read that failed. Both are read to the point where they differ.
bool SameBytes(pf::File& a, pf::File& b, pf::IoCode& code) {
  for (;;) {
    std::size_t got = 0, otherGot = 0;
    code = ReadFull(a, copyBuffer.data(), copyBuffer.size(), got);
    if (code == pf::kOk) code = ReadFull(b, copyOldBuffer.data(), got + (got < copyBuffer.size() ? 1 : 0), otherGot);
    if (code != pf::kOk) return false;
    if (otherGot != got || std::memcmp(copyBuffer.data(), copyOldBuffer.data(), got) != 0) return false;
    if (got < copyBuffer.size()) return true;
  }
}

// The backup folder of the run, made at its first use: beside the target
// root, its name's stem with the first free number. 0 and `dir` (full,
// with a closing backslash) when it is there.
pf::IoCode BackupDir(std::string& dir) {
  if (CopyKeptDir.empty()) {
    const std::string root = PathExpandNoSlash(copyTargetRoot);
    std::string parent, name, ext;
    PathSplit(root, parent, name, ext);
    if (name.empty()) {
      parent = root + "\\";
      name = std::string(kRootBackupStem);
    }
    pf::IoCode code = pf::kAccessDenied;
    for (int n = 1; n <= kBackupNumbers && code == pf::kAccessDenied; ++n) {
      const std::string number = std::to_string(n);
      const std::string candidate = parent + name + "." + std::string(3 - number.size(), '0') + number;
      // A name that is there, as a file or a folder, is passed over.
      if (pf::FileId id; pf::FileIdOf(candidate, id) == pf::kOk) continue;
      code = pf::MakeDir(candidate);
      if (code == pf::kOk) CopyKeptDir = candidate;
    }
    if (code != pf::kOk) return code;
  }
  dir = CopyKeptDir + "\\";
  return pf::kOk;
}

// Copies open file `old` (at its start) to `kept`, a new file in the backup
// folder, made with the subfolders on its way; nothing of it is left when
// that fails.
pf::IoCode CopyToBackup(pf::File& old, const std::string& kept, std::size_t subFrom) {
  for (auto sep = kept.find('\\', subFrom); sep != std::string::npos; sep = kept.find('\\', sep + 1)) {
    const std::string sub = kept.substr(0, sep);
    if (pf::FileId id; pf::FileIdOf(sub, id) == pf::kOk) continue;
    if (const pf::IoCode code = pf::MakeDir(sub); code != pf::kOk) return code;
  }
  pf::File backup;
  backup.DeleteOnSignal();
  if (const pf::IoCode code = backup.CreateNew(kept); code != pf::kOk) return code;
  pf::IoCode code = CopyData(old, backup, copyOldBuffer);
  const pf::IoCode closed = backup.Close();
  if (code == pf::kOk) code = closed;
  if (code != pf::kOk) pf::DeleteFile(kept);
  return code;
}

// Keeps the old target file `targetName` before a copy of open `source`
// replaces it, when its bytes differ from the source's: a copy of it goes
// into the backup folder, into the subfolder it has below the target root
// (`kept` is its name). An old file that cannot be opened to be written
// (none, a directory, a read-only one, a device name) is no file a copy
// replaces: its creation says why. `source` is back at its start. A code
// other than 0 (the backup failed, or the source's read) leaves the old
// file as it was, and the file is not copied.
pf::IoCode KeepDifferingTarget(pf::File& source, std::string_view targetName, std::string& kept) {
  kept.clear();
  // Outside a run's target root (a copy of its own) nothing is kept.
  if (copyTargetRoot.empty() || targetName.substr(0, copyTargetRoot.size()) != copyTargetRoot ||
      pf::DeviceOf(targetName) != pf::DosDevice::kNone) {
    return pf::kOk;
  }
  pf::File old;
  if (old.Open(targetName, pf::OpenMode::kReadWrite) != pf::kOk) return pf::kOk;
  std::int64_t sourceSize = 0, oldSize = 0;
  const bool sizesDiffer = source.Size(sourceSize) == pf::kOk && old.Size(oldSize) == pf::kOk && sourceSize != oldSize;
  bool same = false;
  pf::IoCode code = pf::kOk;
  if (!sizesDiffer) {
    same = SameBytes(source, old, code);
    if (code != pf::kOk) return code;
    if (const pf::IoCode back = source.Seek(0); back != pf::kOk) return back;
  }
  // A link into the medium is left to the creation, which refuses it.
  if (same || InDriveTree(targetName, CopySourceDir) || old.Seek(0) != pf::kOk) return pf::kOk;
  std::string dir;
  if (code = BackupDir(dir); code != pf::kOk) return code;
  const std::string name = dir + std::string(targetName.substr(copyTargetRoot.size()));
  if (code = CopyToBackup(old, name, dir.size()); code != pf::kOk) return code;
  kept = name;
  ++CopyKeptCount;
  return pf::kOk;
}

// A copy that failed after its old target was kept (`kept`) changes
// nothing: when the target could not even be made, the old file is still
// there and its backup goes again; when it was emptied and the partial
// copy deleted, the backup goes back in its place.
void PutBackOldTarget(const std::string& kept, std::string_view targetName, bool targetGone) {
  if (kept.empty()) return;
  if ((targetGone ? pf::RenameFile(kept, targetName) : pf::DeleteFile(kept)) == pf::kOk) --CopyKeptCount;
}

}  // namespace

void CopyInit() {
  CopyErrorCode = 0;
  CopyKeptDir.clear();
  CopyKeptCount = 0;
  copyTargetRoot.clear();
  CopyBreakFlag = false;
  copySavedWindow = pf::Con().Window();
  copySavedAttr = pf::Con().Attr();
  copySavedBreak = nullptr;
}

void CopyBreakHandler() { CopyBreakFlag.store(true); }

void CopyOpenWindow(int x, int y, int width, int height, std::uint8_t attr) {
  pf::Console& con = pf::Con();
  copySavedWindow = con.Window();
  copySavedAttr = con.Attr();
  // The handler may already be in place (a second window without a close
  // in between): what it replaced then stays the one to put back.
  if (const pf::BreakHandler previous = pf::BreakInstall(CopyBreakHandler); previous != CopyBreakHandler) {
    copySavedBreak = previous;
  }
  con.SetWindow({x, y, x + width - 1, y + height - 1});
  con.SetAttr(attr);
  con.ClearWindow();
}

void CopyCloseWindow() {
  pf::Console& con = pf::Con();
  con.SetWindow(copySavedWindow);
  pf::BreakInstall(copySavedBreak);
  con.SetAttr(copySavedAttr);
}

void CopySetPaths(std::string_view source, std::string_view target) {
  if (source.empty()) {
    CopyErrorCode = kCopyNoSource;
    WriteMessage(CopyErrorCode);
    return;
  }
  if (target.empty()) {
    CopyErrorCode = kCopyNoTarget;
    WriteMessage(CopyErrorCode);
    return;
  }
  if (source == target) {
    CopyErrorCode = kCopySamePath;
    WriteMessage(CopyErrorCode);
    return;
  }
  const std::int16_t sourceCheck = PathCheck(source);
  if (sourceCheck != 0) WriteMessage(sourceCheck);
  const std::int16_t targetCheck = PathCheck(target);
  if (targetCheck != 0) WriteMessage(targetCheck);
  // A failed source check must not be cleared by a good target: the first
  // failure stands, so the caller copies only when both are usable.
  CopyErrorCode = sourceCheck != 0 ? sourceCheck : targetCheck;
  CopySourceDir = PathExpandDir(source);
  CopyTargetDir = PathExpandDir(target);
  copyTargetRoot = CopyTargetDir;
  if (CopyErrorCode != 0) return;
  if (const std::int16_t refused = TargetInMedium(CopySourceDir, CopyTargetDir); refused != 0) {
    CopyErrorCode = refused;
    WriteMessage(CopyErrorCode);
  }
}

void CopyMakeDir(std::string_view path) {
  if (BreakPending()) {
    CopyErrorCode = kCopyBreak;
    return;
  }
  const std::string name = PathExpandNoSlash(path);
  WriteLine("MKDIR  " + name);
  // On the screen before the work it names, however long that takes.
  pf::ConsoleFlush();
  CopyErrorCode = pf::MakeDir(name);
  if (CopyErrorCode == 0) {
    WriteLine("");
  } else {
    WriteMessage(CopyErrorCode);
  }
}

namespace {

// CopyFile, its target made through `into` when given (the directory
// being filled). The source is opened where the directory search found
// it when it is the entry the search gave last.
void CopyOneFile(std::string_view sourceName, std::string_view targetName, pf::DirWriter* into) {
  if (BreakPending()) {
    CopyErrorCode = kCopyBreak;
    return;
  }
  // Reading is all the copy needs: a file of a write-protected medium, or
  // one marked read-only, installs like any other.
  pf::File source;
  const pf::SearchRec* found = PathFoundEntryOf(sourceName);
  if (const pf::IoCode code = found != nullptr ? source.OpenFound(sourceName, found->host, found->attr, pf::OpenMode::kRead)
                                               : source.Open(sourceName, pf::OpenMode::kRead);
      code != pf::kOk) {
    CopyErrorCode = code;
    return;
  }
  // An old target that differs from the source is kept before it is
  // replaced; where it cannot be, it stays as it is and the file is not
  // copied. Where the directory's listing shows no such name (a first
  // installation) there is nothing to look at.
  std::string kept;
  if (const pf::IoCode code = into != nullptr && into->Lacks(targetName) ? pf::kOk
                                                                         : KeepDifferingTarget(source, targetName, kept);
      code != pf::kOk) {
    CopyErrorCode = code;
    return;
  }
  // Creating the target empties it; when it is the source itself that
  // would destroy the very bytes about to be copied.
  // Nor is it written through a link into the medium.
  pf::File target;
  // Until it is whole, a signal that ends the program deletes it.
  target.DeleteOnSignal();
  pf::CopyRefusal refusal = pf::CopyRefusal::kNone;
  if (const pf::IoCode code = into != nullptr ? into->CreateCopyOf(targetName, target, source, refusal)
                                              : target.CreateCopyOf(targetName, source, refusal);
      code != pf::kOk) {
    CopyErrorCode = refusal == pf::CopyRefusal::kIsSource       ? kCopySameFile
                    : refusal == pf::CopyRefusal::kInSourceTree ? kCopyTargetInSource
                                                                : code;
    PutBackOldTarget(kept, targetName, false);
    return;
  }
  pf::IoCode code = CopyData(source, target, copyBuffer);
  source.Close();
  // A file system may report a full disk only when the file is closed.
  const pf::IoCode closed = target.Close();
  if (code == pf::kOk) code = closed;
  if (code != pf::kOk) {
    pf::DeleteFile(targetName);
    PutBackOldTarget(kept, targetName, true);
  }
  CopyErrorCode = code;
}

}  // namespace

void CopyFile(std::string_view sourceName, std::string_view targetName) {
  CopyOneFile(sourceName, targetName, nullptr);
}

std::string CopyTargetName() { return CopyTargetDir + PathFoundEntry().name; }

void CopyFiles(std::string_view mask) {
  unsigned long count = 0;
  std::string found = PathFindFirst(CopySourceDir + std::string(mask));
  // A directory that cannot be read says why, not that it is empty.
  if (found.empty() && (!PathFindFailed() || PathFoundEntry().name.empty())) {
    CopyErrorCode = PathFindFailed() ? pathFindError : pf::kFileNotFound;
    WriteMessage(CopyErrorCode);
    return;
  }
  // The target directory, resolved once for all its files; one that
  // cannot be is left to each file's own creation, which reports why.
  pf::DirWriter into;
  into.Open(CopyTargetDir);
  while (!found.empty() || PathFindFailed()) {
    if (BreakPending()) {
      CopyErrorCode = kCopyBreak;
      return;
    }
    if (found.empty()) {
      // An entry that is there but cannot be looked at is not copied, and
      // the window says so under its name.
      const std::string name = PathFindFailedName();
      if (name.find(kSkippedName) == std::string::npos) {
        WriteLine("COPY   " + name);
        CopyErrorCode = pathFindError;
        WriteMessage(CopyErrorCode);
      }
    } else if (found.find(kSkippedName) == std::string::npos && PathFoundEntry().attr != pf::kAttrDirectory) {
      const std::string targetName = CopyTargetName();
      WriteLine("COPY   " + found);
      // A file that needs more than one block may take long: its line is
      // shown before its copy begins. The lines of small files are shown
      // as the console's output refresh brings them.
      if (PathFoundEntry().size > static_cast<std::int64_t>(kCopyBlockSize)) pf::ConsoleFlush();
      if (StaysOnDrive(found)) {
        CopyOneFile(found, targetName, &into);
      } else {
        CopyErrorCode = pf::kAccessDenied;
      }
      if (CopyErrorCode == 0) {
        ++count;
      } else {
        WriteMessage(CopyErrorCode);
      }
    }
    found = PathFindNext();
  }
  WriteLine(std::to_string(count) + " Datei(en) kopiert.");
  WriteLine("");
}

std::string CopyListSubdirs(std::string_view directory) {
  std::string list;
  pathFindAttr = pf::kAttrDirectory;
  std::string found = PathFindFirst(PathExpandDir(directory) + "*.*");
  // The list ends where it would grow past its 255 characters, which the
  // window says at once (a later step overwrites the code); a code pending
  // from before does not keep it from being built. An entry that cannot
  // be looked at is passed over here: the copy of the directory's files,
  // which follows, names it with its failure.
  bool full = false;
  while (!full && (!found.empty() || PathFindFailed())) {
    const pf::SearchRec& entry = PathFoundEntry();
    if (!found.empty() && entry.attr == pf::kAttrDirectory && entry.name[0] != '.' && StaysOnDrive(found)) {
      if (list.size() + entry.name.size() >= kMaxList) {
        CopyErrorCode = kCopyListFull;
        WriteMessage(CopyErrorCode);
        full = true;
      } else {
        list += ';';
        list += entry.name;
      }
    }
    if (!full) found = PathFindNext();
  }
  pathFindAttr = pf::kAttrAny;
  if (!list.empty()) list.erase(0, 1);
  return list;
}

std::string CopyPopName(std::string& list) {
  if (list.empty()) return {};
  const auto semi = list.find(';');
  std::string name = list.substr(0, semi);
  list.erase(0, name.size());
  if (!list.empty() && list[0] == ';') list.erase(0, 1);
  return name;
}

void CopyTree(std::string_view mask) {
  std::string list = CopyListSubdirs(CopySourceDir);
  const std::string rootSource = CopySourceDir;
  const std::string rootTarget = CopyTargetDir;
  CopyFiles(mask);
  if (list.empty()) return;
  for (;;) {
    if (BreakPending()) {
      CopyErrorCode = kCopyBreak;
      return;
    }
    const std::string name = CopyPopName(list);
    if (name.empty()) {
      CopySourceDir = rootSource;
      CopyTargetDir = rootTarget;
      return;
    }
    CopyTargetDir = rootTarget + name + "\\";
    CopySourceDir = rootSource + name + "\\";
    // A subdirectory's files are skipped only when its directory could
    // not be made, not because the last file before it failed; nor are
    // they copied into a directory of the medium (the target root was
    // outside it, but a subdirectory there may be the medium itself or a
    // link into it).
    bool usable = true;
    if (PathCheck(CopyTargetDir) == pf::kPathNotFound) {
      CopyMakeDir(CopyTargetDir);
      usable = CopyErrorCode == 0;
    }
    if (usable) {
      if (const std::int16_t refused = TargetInMedium(CopySourceDir, CopyTargetDir); refused != 0) {
        CopyErrorCode = refused;
        WriteMessage(CopyErrorCode);
        usable = false;
      }
    }
    if (usable) CopyFiles(mask);
  }
}

std::int16_t CopyError() {
  const std::int16_t code = CopyErrorCode;
  CopyErrorCode = 0;
  return code;
}

std::string CopyErrorText(std::int16_t code) {
  switch (code) {
    case 0: return "";
    case 2: return "Fehler 2 : Datei nicht gefunden.";
    case 3: return "Fehler 3 : Pfad nicht gefunden.";
    case 4: return "Fehler 4 : Zuviele offene Dateien.";
    case 5: return "Fehler 5 : Datei Zugriff abgelehnt.";
    case 6: return "Fehler 6 : Datei-Fehler.";
    case 12: return "Fehler 12 : Datei-Fehler.";
    case 15: return "Fehler 15 : Festplatte nicht gefunden. Dr\x81" "cken Sie Esc.";
    case 101: return "Fehler 101 : Disk ist voll.";
    case 150: return "Fehler 150 : Disk ist schreibgesch\x81tzt.";
    case 152: return "Fehler 152 : Laufwerk nicht bereit.";
    case kCopyNoSource: return "Fehler : Kein Quellen-Pfadname.";
    case kCopyNoTarget: return "Fehler : Kein Ziel-Pfadname.";
    case kCopyListFull: return "Fehler : Dir-Liste ist voll.";
    case kCopySamePath: return "Fehler : Quellen-Pfad und Ziel-Pfad sind gleich.";
    case kCopyBreak: return "^C";
    case kCopyTargetInSource: return "Fehler : Ziel-Pfad liegt im Quellen-Pfad.";
    case kCopySameFile: return "Fehler : Quellen-Datei und Ziel-Datei sind gleich.";
    default: return "Fehler " + std::to_string(code) + " : Unbekannter Fehler";
  }
}

}  // namespace qz
