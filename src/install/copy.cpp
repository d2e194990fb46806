#include "install/copy.h"

#include <array>

#include "common/paths.h"
#include "platform/console/console.h"
#include "platform/host/files.h"

namespace qz {

std::int16_t CopyErrorCode = 0;
std::string CopySourceDir;
std::string CopyTargetDir;
std::atomic<bool> CopyBreakFlag{false};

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

void WriteLine(std::string_view text) { pf::ConsoleWriteLine(text); }

void WriteMessage(std::int16_t code) { WriteLine(CopyErrorText(code)); }

// Whether the entry the directory search found last may be read: not a
// symbolic link that leads out of its drive's folder (the medium holding
// "SHADOW -> /etc/shadow" or "OUT -> ../outside"). Links that stay inside
// are the entries they point to.
bool StaysOnDrive(const std::string& found) {
  if (!PathFoundEntry().link) return true;
  bool within = false;
  return pf::DirWithin(found, found.substr(0, 3), within) == pf::kOk && within;
}

// Whether target directory `target` lies in the medium, the folder tree
// of `source`'s drive, into which nothing is ever written: two drive
// letters over one host folder, one drive mapped inside the other's, a
// target subdirectory that is a link into the medium. The directories are
// compared on the host, by device and inode, so links and bind mounts are
// seen. The refusal's code: -4 when `target` is `source` itself, -6 when
// it lies elsewhere in the medium; 0 when it lies outside.
std::int16_t TargetInMedium(const std::string& source, const std::string& target) {
  bool within = false;
  if (pf::DirWithin(target, source.substr(0, 3), within) != pf::kOk || !within) return 0;
  pf::FileId s, t;
  const bool same = pf::FileIdOf(source, s) == pf::kOk && pf::FileIdOf(target, t) == pf::kOk && s == t;
  return same ? kCopySamePath : kCopyTargetInSource;
}

}  // namespace

void CopyInit() {
  CopyErrorCode = 0;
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
    return;
  }
  pf::IoCode code = pf::kOk;
  for (;;) {
    std::size_t got = 0;
    code = source.Read(copyBuffer.data(), copyBuffer.size(), got);
    if (code != pf::kOk || got == 0) break;
    std::size_t put = 0;
    code = target.Write(copyBuffer.data(), got, put);
    if (code == pf::kOk && put < got) code = pf::kWriteError;
    if (code != pf::kOk) break;
  }
  source.Close();
  // A file system may report a full disk only when the file is closed.
  const pf::IoCode closed = target.Close();
  if (code == pf::kOk) code = closed;
  if (code != pf::kOk) pf::DeleteFile(targetName);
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
