#include "install/inst.h"

#include <array>
#include <string_view>

#include "common/paths.h"
#include "common/str.h"
#include "install/copy.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/frame/program.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "screen/window.h"

namespace qz {

Menu* InstDriveMenu = nullptr;

namespace {

namespace pf = platform;

// The console's text attribute after start-up, used for all drawing.
std::uint8_t instScreenAttr = pf::kBlankAttr;

// The one slot of InstSaveScreenState.
struct SavedScreenState {
  pf::TextWindow window;
  int cursorCol = 1;  // window-relative, 1-based
  int cursorRow = 1;
  std::int16_t viewport = 0;
};
SavedScreenState instSavedState;

// A message written into a window that closes at once (the path window,
// when the medium cannot be read): said again under the banner at the
// end, so that the user can read it.
std::string instParting;

constexpr std::string_view kBannerText = "INSTALL - Installation V 1.0";
// The notice after the version: this project's authors, as in qzprint.
constexpr std::string_view kCopyright = "(c) 2026 Die Entwickler der QZ-Begleitprogramme";

constexpr std::string_view kWrongDrive = "INSTALL bitte auf Laufwerk A: oder B: starten.";
// After the hint at an unmapped A: (host text).
constexpr std::string_view kMediumOption = " (oder: qzinstall --medium=PFAD)";
constexpr std::string_view kNoMenu = "Fehler : Zuwenig Speicher f\x81r das Men\x81.";
constexpr std::array<std::string_view, 7> kUsageLines = {
    "FEHLER 258 : Parameterfehler",
    "",
    "INSTALL [Parameter]",
    "",
    "   /C        : CGA-Synchronisation (EIN=/C+, AUS=/C-)",
    "   /V        : Farbattribute (mono=/Vm, color=/Vc)",
    "",
};

constexpr std::string_view kTitle = "INSTALLATION";
constexpr std::string_view kEscBack = "Esc-zur\x81" "ck";
constexpr std::string_view kBreakHint = "Ctrl-Break - Abbruch";

// The outer frame, the title on its top line and the key hint on its
// bottom line (screen columns and rows).
constexpr std::int16_t kFrameRight = 80;
constexpr std::int16_t kFrameBottom = 24;
constexpr std::int16_t kTitleColumn = 30;
constexpr std::int16_t kTitleWidth = 19;
constexpr std::int16_t kHintColumn = 2;
constexpr std::int16_t kHintRow = kFrameBottom;

// Window types, their sizes and where they open.
constexpr std::int16_t kMenuWindow = 1;
constexpr std::int16_t kPathWindow = 2;
constexpr std::int16_t kMenuWidth = 17;
constexpr std::int16_t kMenuHeight = 6;
constexpr std::int16_t kPathWidth = 74;
constexpr std::int16_t kPathHeight = 16;
constexpr std::int16_t kMenuColumn = 32;
constexpr std::int16_t kMenuRow = 8;
constexpr std::int16_t kPathColumn = 4;
constexpr std::int16_t kPathRow = 2;
// The menu's items inside its window.
constexpr std::int16_t kMenuItemColumn = 2;
constexpr std::int16_t kMenuItemRow = 2;

// The copy output area inside the path window (screen columns and rows).
constexpr int kOutLeft = 5;
constexpr int kOutTop = 5;
constexpr int kOutWidth = 72;
constexpr int kOutHeight = 12;

// The path line in the path window's coordinates: the label, the drive,
// the field after it; the divider under the line.
constexpr std::int16_t kPathLine = 2;
constexpr std::int16_t kPathLabelColumn = 3;
constexpr std::int16_t kDriveColumn = 10;
constexpr std::int16_t kFieldColumn = 12;
constexpr std::int16_t kFieldRow = kPathLine;
constexpr std::int16_t kFieldWidth = 50;
constexpr std::int16_t kDividerRow = 3;

constexpr std::string_view kProposedDir = "KALKULO";
constexpr std::string_view kBatchName = "KALKULO.BAT";
constexpr std::string_view kLineEnd = "\r\n";
// The batch file is written under KALKUL0.$$$ (or the next free number).
constexpr std::string_view kTemporaryStem = "KALKUL";
constexpr int kTemporaryTries = 100;

// The lower box: its top line, the title's column, the text lines.
constexpr std::uint8_t kDoubleLine = 205;
constexpr std::int16_t kBoxLeft = 6;
constexpr std::int16_t kBoxTop = 18;
constexpr std::int16_t kBoxRight = 75;
constexpr std::int16_t kBoxBottom = 23;
// The part of the top line that a title may cover.
constexpr std::size_t kBoxTitleWidth = 36;
// The end box's lines, in the box's own viewport.
constexpr std::int16_t kEndTitleColumn = 3;
constexpr std::int16_t kEndTextColumn = 2;
constexpr std::int16_t kEndTextRow = 3;

struct Explanation {
  std::string_view title;
  std::array<std::string_view, 4> lines;
};
constexpr std::array<Explanation, 3> kExplanations = {{
    {"Festplatte w\x84hlen",
     {" Sie wollen  die Diskette auf der  Festplatte Ihres Rechners instal-",
      " lieren. W\x84hlen Sie bitte die entsprechende Festplatte aus. Meistens",
      " ist das Festplatte C: ",
      "   Best\x84tigen Sie die Wahl mit <\xC4\xD9 Enter."}},
    {"Pfad w\x84hlen",
     {" Wollen Sie die  Diskette auf  das angegebene  Unterverzeichnis in-",
      " stallieren?  Best\x84tigen Sie bitte mit  <\xC4\xD9 Enter  oder \x84ndern Sie ",
      " die Pfadbezeichnung. Existiert das Unterverzeichnis noch nicht, so",
      " wird es f\x81r Sie kreiert."}},
    {"Diskette installieren", {"", " Nun wird die Diskette auf Ihre Festplatte installiert.", "", ""}},
}};

[[noreturn]] void EndProgram() { pf::ProgramExit(0); }

// Clears the box's title (its top line) and its four text lines.
void ClearBox() {
  VidWrite(kBoxLeft + 1, kBoxTop, instScreenAttr, std::string(kBoxTitleWidth, static_cast<char>(kDoubleLine)));
  VidFill(kBoxLeft + 1, kBoxTop + 1, kBoxRight - 1, kBoxBottom - 1, instScreenAttr, ' ');
}

// The three lines of the start batch file for target `path`.
std::string BatchText(const std::string& drive, const std::string& path) {
  return "CD " + PathExpandNoSlash(path) + std::string(kLineEnd) + "QZ" + std::string(kLineEnd) + "CD " + drive + "\\" +
         std::string(kLineEnd);
}

// Creates a temporary file of a name that is free in `dir`; `name` is its
// name.
pf::IoCode CreateTemporary(pf::File& file, const std::string& dir, std::string& name) {
  pf::IoCode code = pf::kAccessDenied;
  for (int i = 0; i < kTemporaryTries && code == pf::kAccessDenied; ++i) {
    name = dir + std::string(kTemporaryStem) + std::to_string(i) + ".$$$";
    code = file.CreateNew(name);
  }
  return code;
}

// Whether a directory still to be made at `target` would lie inside the
// medium, the folder tree of the source's drive (a drive mapped inside the
// medium's folder).
bool InsideSource(const std::string& source, const std::string& target) {
  bool within = false;
  return pf::DirWithin(PathDirOf(PathExpandNoSlash(target)), source.substr(0, 3), within) == pf::kOk && within;
}

}  // namespace

std::int16_t InstWriteBatch(const std::string& drive, const std::string& path) {
  const std::string name = drive + "\\" + std::string(kBatchName);
  pf::IoCode code = pf::kOk;
  {
    pf::File batch;
    code = batch.Open(name, pf::OpenMode::kRead);
    if (code == pf::kOk) return pf::kOk;  // there already: left as it is
  }
  if (code == pf::kFileNotFound) {
    pf::File temporary;
    std::string temporaryName;
    code = CreateTemporary(temporary, drive + "\\", temporaryName);
    if (code == pf::kOk) {
      const std::string text = BatchText(drive, path);
      std::size_t put = 0;
      code = temporary.Write(text.data(), text.size(), put);
      const pf::IoCode closed = temporary.Close();
      if (code == pf::kOk) code = closed;
      if (code == pf::kOk) code = pf::RenameFile(temporaryName, name);
      if (code != pf::kOk) pf::DeleteFile(temporaryName);
      // One that another program made meanwhile is kept, as one that was
      // there from the start.
      pf::File appeared;
      if (code == pf::kAccessDenied && appeared.Open(name, pf::OpenMode::kRead) == pf::kOk) code = pf::kOk;
    }
  }
  if (code != pf::kOk) pf::ConsoleWriteLine(CopyErrorText(code));
  return code;
}

std::string InstBanner() { return std::string(kBannerText) + "  " + std::string(kCopyright); }

void InstParseArgs() {
  vidSnowCheck = false;
  vidDirectVideo = true;
  for (int i = 1; i <= pf::ParamCount(); ++i) {
    if (!VidTakeSwitch(pf::ParamStr(i))) InstUsage();
  }
}

void InstUsage() {
  for (std::string_view line : kUsageLines) pf::ConsoleWriteLine(line);
  EndProgram();
}

void InstPrepare() {
  InstParseArgs();
  std::string dir;
  pf::GetDir(0, dir);
  if (dir.empty() || (dir[0] != 'A' && dir[0] != 'B')) {
    pf::ConsoleWriteLine(kWrongDrive);
    // No medium at all: the setting, and the option that names one.
    if (!pf::Drives().IsMapped('A') && !pf::Drives().IsMapped('B')) {
      pf::HintUnmappedDrive("A:\\", kMediumOption);
    }
    EndProgram();
  }
  instScreenAttr = pf::Con().Attr();
  WinDefine(kMenuWindow, kMenuWidth, kMenuHeight, kFrameDouble);
  WinDefine(kPathWindow, kPathWidth, kPathHeight, kFrameDouble);
  MenuStrings items;
  for (int i = 0; i < 4; ++i) items[static_cast<std::size_t>(i)] = " Festplatte " + std::string(1, static_cast<char>('C' + i)) + ": ";
  MenuCreate(InstDriveMenu, instScreenAttr, vidUnderline, 4, items);
  if (InstDriveMenu == nullptr) {
    // Nothing is drawn yet: the message stands under the banner.
    pf::ConsoleWriteLine(kNoMenu);
    EndProgram();
  }
  VidSetCursorKind(0);
}

void InstDrawScreen() {
  VidClearScreen();
  WinDrawFrame(1, 1, kFrameRight, kFrameBottom, instScreenAttr, kFrameDouble);
  VidWrite(kTitleColumn, 1, instScreenAttr, StrCentre(kTitle, kTitleWidth));
  WinDrawFrame(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, instScreenAttr, kFrameDouble);
  VidWrite(kHintColumn, kHintRow, instScreenAttr, kEscBack);
}

void InstSaveScreenState() {
  pf::Console& con = pf::Con();
  instSavedState.viewport = VportCurrent();
  VportSelect(0);
  instSavedState.window = con.Window();
  instSavedState.cursorCol = con.WhereX();
  instSavedState.cursorRow = con.WhereY();
  con.SetWindow({});
}

void InstRestoreScreenState() {
  pf::Console& con = pf::Con();
  con.SetWindow(instSavedState.window);
  con.GotoXY(instSavedState.cursorCol, instSavedState.cursorRow);
  VportSelect(instSavedState.viewport);
}

void InstExplain(std::int16_t kind) {
  if (kind < 1 || kind > 3) return;
  const Explanation& e = kExplanations[static_cast<std::size_t>(kind - 1)];
  InstSaveScreenState();
  ClearBox();
  VidWrite(kBoxLeft + 2, kBoxTop, instScreenAttr, e.title);
  for (std::size_t i = 0; i < e.lines.size(); ++i) {
    VidWrite(kBoxLeft + 1, static_cast<std::int16_t>(kBoxTop + 1 + i), instScreenAttr, e.lines[i]);
  }
  InstRestoreScreenState();
}

void InstMainMenu() {
  WinOpen(kMenuWindow, kMenuColumn, kMenuRow, instScreenAttr);
  bool done = false;
  while (!done) {
    InstExplain(1);
    const std::int16_t item = MenuSelect(InstDriveMenu, kMenuItemColumn, kMenuItemRow, 0);
    std::uint8_t code = 0;
    std::int16_t command = 0;
    MenuLastKey(code, command);
    pf::Con().SetAttr(instScreenAttr);
    if (code == pf::kCharEnter) {
      done = !InstInstall(item);
    } else if (code == pf::kCharEsc) {
      done = true;
    }
  }
  WinClose();
}

namespace {

// The path window with its label and the copy output area below the
// divider.
void OpenPathWindow() {
  WinOpen(kPathWindow, kPathColumn, kPathRow, instScreenAttr);
  WinDivider(kDividerRow);
  VidWrite(kPathLabelColumn, kPathLine, instScreenAttr, "Pfad :");
  CopyOpenWindow(kOutLeft, kOutTop, kOutWidth, kOutHeight, instScreenAttr);
}

// A full directory as the user reads it: "C:\\KALKULO", the root "C:\\".
std::string DirAsShown(const std::string& path) {
  std::string dir = PathExpandNoSlash(path);
  if (dir.size() == 2) dir += '\\';
  return dir;
}

// The drive ("C:") of hard-disk menu item 1..4.
std::string DriveOf(std::int16_t item) { return std::string(1, static_cast<char>('A' + item + 1)) + ":"; }

// The edited field as a full path on `drive`: trimmed, the drive's own
// letter and colon in front taken as that drive (users type "C:\NEU"),
// from the root when it does not say otherwise, expanded. Another drive
// in front is no path of this drive: error 15, `path` then the field as
// typed.
std::int16_t TargetPath(const std::string& drive, std::string field, std::string& path) {
  StrTrimLeft(field);
  StrTrimRight(field);
  if (field.size() >= 2 && field[1] == ':' && pf::UpperAsciiChar(field[0]) >= 'A' &&
      pf::UpperAsciiChar(field[0]) <= 'Z') {
    if (pf::UpperAsciiChar(field[0]) != drive[0]) {
      path = drive + field;
      return pf::kInvalidDrive;
    }
    field.erase(0, 2);
  }
  if (field.empty() || field[0] != '\\') field.insert(0, "\\");
  path = pf::FullPath(drive + field);
  return 0;
}

// Makes the target directory where it is missing and sets the copy's
// paths; the copy engine's code, 0 when the copy can start. Messages go to
// the output area.
std::int16_t PrepareTarget(const std::string& source, const std::string& path) {
  std::int16_t error = 0;
  if (PathCheck(path) == pf::kPathNotFound) {
    if (InsideSource(source, path)) {
      // Not even an empty directory is made on the medium.
      error = kCopyTargetInSource;
      pf::ConsoleWriteLine(CopyErrorText(error));
    } else {
      CopyMakeDir(path);
      error = CopyError();
    }
  }
  if (error == 0) {
    InstExplain(3);
    CopySetPaths(source, path);
    error = CopyError();
  }
  if (error != 0) pf::HintUnmappedDrive(path);
  return error;
}

// The dialog loop: the user edits the path after `drive` until the target
// can be copied into (true, `path` then the full target) or leaves the
// field with Esc (false). After an error the field opens again with the
// cursor and mode of the last edit, the messages still in the output area.
bool AskTarget(const std::string& source, const std::string& drive, std::string& path) {
  std::uint16_t editState = 0;
  KeyFlush();
  KeyPushBack(kKeyExtended, pf::kScanEnd);  // the first edit starts after the proposal
  for (;;) {
    CopyCloseWindow();
    VidWrite(kDriveColumn, kPathLine, instScreenAttr, drive);
    InstExplain(2);
    path.erase(0, 2);
    EditSetCursorState(editState);
    EditFieldAnyChar(kFieldColumn, kFieldRow, instScreenAttr, kFieldWidth, path);
    editState = EditGetCursorState();
    std::uint8_t code = 0;
    std::int16_t command = 0;
    EditLastExitKey(code, command);
    if (code == pf::kCharEsc) return false;
    const std::int16_t typed = TargetPath(drive, path, path);
    CopyOpenWindow(kOutLeft, kOutTop, kOutWidth, kOutHeight, instScreenAttr);
    if (typed != 0) {
      pf::ConsoleWriteLine(CopyErrorText(typed));
    } else if (PrepareTarget(source, path) == 0) {
      return true;
    }
  }
}

// The copy into `path`, its final code said once more, the batch file and
// the end box.
void CopyProduct(const std::string& drive, const std::string& path) {
  // The output area is the console's text window now: the hint on the
  // outer frame is written with the whole screen as the window.
  InstSaveScreenState();
  VidWrite(kHintColumn, kHintRow, instScreenAttr, kBreakHint);
  InstRestoreScreenState();
  CopyTree("*.*");
  if (const std::int16_t copied = CopyError(); copied != 0) pf::ConsoleWriteLine(CopyErrorText(copied));

  // A batch file that cannot be made is said in the output area, and the
  // end box keeps it on the screen until the user has seen it.
  InstWriteBatch(drive, path);
  InstEndDialog();
  // Where the product went on this machine, and where the old files it
  // replaced were kept, said after the end.
  if (std::string host; pf::Drives().ToHost(path, false, host) == pf::kOk) {
    pf::HintAfterScreen("Installiert in " + pf::Cp437ToUtf8(DirAsShown(path)) + " (Ordner " + host + ")");
  }
  if (std::string host; CopyKeptCount > 0 && pf::Drives().ToHost(CopyKeptDir, false, host) == pf::kOk) {
    pf::HintAfterScreen(std::to_string(CopyKeptCount) + (CopyKeptCount == 1 ? " ersetzte Datei" : " ersetzte Dateien") +
                        " aufbewahrt in " + pf::Cp437ToUtf8(CopyKeptDir) + " (Ordner " + host + ")");
  }
}

}  // namespace

bool InstInstall(std::int16_t item) {
  const std::int16_t viewport = VportCurrent();
  VportSelect(0);
  OpenPathWindow();
  bool cancelled = false;
  std::string source;
  if (const pf::IoCode dirCode = pf::GetDir(0, source); dirCode != pf::kOk) {
    instParting = CopyErrorText(dirCode);
    pf::ConsoleWriteLine(instParting);
    pf::Con().SetWindow({});
  } else {
    const std::string drive = DriveOf(item);
    std::string path = drive + "\\" + std::string(kProposedDir);
    cancelled = !AskTarget(source, drive, path);
    if (!cancelled) CopyProduct(drive, path);
  }
  CopyCloseWindow();
  WinClose();
  VportSelect(viewport);
  return cancelled;
}

std::uint8_t InstEndDialog() {
  InstSaveScreenState();
  ClearBox();
  const std::int16_t v = VportFindFree();
  VportDefine(v, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  VportSelect(v);
  VidWrite(kEndTitleColumn, 1, instScreenAttr, "Ende der Installation");
  VidWrite(kEndTextColumn, kEndTextRow, instScreenAttr, " Die Installation ist beendet.");
  VidWrite(kEndTextColumn, kEndTextRow + 1, instScreenAttr, " Dr\x81" "cken Sie bitte <\xC4\xD9 oder Esc.");
  // Keys typed during the copy were meant for nothing: only a key pressed
  // once the box is on the screen closes it.
  pf::ConsoleFlush();
  pf::BiosDropKeys();
  KeyFlush();
  VidBeep(1);
  std::uint8_t code = 0;
  for (;;) {
    const std::int16_t kind = KeyWait(code);
    if (kind == kKeyChar && (code == pf::kCharEnter || code == pf::kCharEsc)) break;
  }
  InstRestoreScreenState();
  VportRelease(v);
  return code;
}

void InstFinish() {
  WinClearDefinitions();
  MenuDestroy(InstDriveMenu);
  VidDone();
  VidClearScreen();
  pf::ConsoleWriteLine(InstBanner());
  if (!instParting.empty()) pf::ConsoleWriteLine(instParting);
}

void InstMain() {
  PathInit();
  StrInit();
  CopyInit();
  KeyInit();
  VportInit();
  AdapterInit();
  VidInit(0);
  WinInit();
  MenuInit();
  EditInit();
  VidClearScreen();
  pf::ConsoleWriteLine(InstBanner());
  InstPrepare();
  InstDrawScreen();
  InstMainMenu();
  InstFinish();
  EndProgram();
}

}  // namespace qz
