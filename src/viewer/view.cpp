#include "viewer/view.h"

#include <array>

#include "common/str.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/host/frame/program.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "tex/mem_file.h"
#include "tex/tex.h"

namespace qz {

std::string viewFileName;
std::uint16_t viewTitleAttr = 0;
std::uint16_t viewStatusAttr = 0;
std::uint16_t viewTextAttr = 0;
std::uint16_t viewKeyAttr = 0;
bool viewTexInited = false;
std::int16_t viewTop = 1;
std::int16_t viewBottom = 1;
std::int16_t viewCount = 0;

namespace {

namespace pf = qz::platform;

constexpr std::string_view kDefaultFile = "ZEIGTEXT.TEX";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::int16_t kTextTop = 2;      // first screen row of the text window
constexpr std::int16_t kStatusRow = 24;
constexpr std::int16_t kStatusColumn = 4;
// "/Vm", "/C+": a switch spelled as its own three characters.
constexpr std::size_t kSwitchLength = 3;

// Extensions of program and binary files, looked for anywhere in the
// upper-cased name.
constexpr std::array<std::string_view, 7> kRefusedExtensions = {".EXE", ".COM", ".OBJ", ".BIN",
                                                                ".COD", ".FNT", ".OVL"};

// The status row from column 4: key names and what they do, in turn
// (0x18 and 0x19 are the arrows up and down, 0xC4 0xD9 the Enter key's
// hook, 0x84 is "ä").
struct StatusPiece {
  bool key;
  std::string_view text;
};
// The pieces add up to 74 characters, so from column 4 they end in column 77 and the row does not
// wrap. Keep the sum at 77 or less when changing a text.
constexpr std::array<StatusPiece, 8> kStatusPieces = {{
    {true, "\x18/\x19"},
    {false, "-Scrollen     "},
    {true, "PgUp/PgDn"},
    {false, "-Bl\x84ttern     "},
    {true, "Home/End"},
    {false, "-Springen     "},
    {true, "Esc/<\xC4\xD9"},
    {false, "-Ende"},
}};

constexpr std::array<std::string_view, 6> kUsageLines = {
    "FEHLER 258 : Parameterfehler",
    "",
    "ZEIGTEXT [Parameter] [<Dateiname>] [Parameter]",
    "",
    "   /C        : CGA-Synchronisation (EIN=/C+, AUS=/C-)",
    "   /V        : Farbattribute (mono=/Vm, color=/Vc)",
};

[[noreturn]] void EndProgram() { pf::ProgramExit(0); }

}  // namespace

// Must run after ViewParseArgs, whose switches may decide the colour mode. In the colour values
// the high digit is the background and the low one the foreground: 0x71 is 1 on 7.
void ViewChooseAttributes() {
  if (vidColour) {
    viewTitleAttr = 0x70;   // black on light grey
    viewStatusAttr = 0x71;  // blue on light grey
    viewTextAttr = 0x30;    // black on cyan
    viewKeyAttr = 0x75;     // magenta on light grey
  } else {
    viewTitleAttr = vidReverse;
    viewStatusAttr = vidHigh;
    viewTextAttr = vidNormal;
    viewKeyAttr = vidReverse;
  }
}

namespace {

void FailOnTexError() { ViewFail(TexResult()); }

}  // namespace

std::string ViewBanner() { return "ZEIGTEXT  Version 1.0  -  Textdateien am Bildschirm lesen"; }

// Has to run before ViewMain, which relies on the default name when no argument gives one. The
// cleared viewTexInited keeps ViewCleanup from releasing a library that was not set up.
void ViewInit() {
  viewFileName = kDefaultFile;
  viewTitleAttr = viewStatusAttr = viewTextAttr = viewKeyAttr = 0;
  viewTexInited = false;
  viewTop = viewBottom = 1;
  viewCount = 0;
}

// Since the match is not tied to the end of the name, BRIEF.COMMENT.TXT is refused for its ".COM",
// and so is a file below a directory called X.BIN.
bool ViewRefusedName(std::string_view name) {
  const std::string upper = StrUpper(name);
  for (std::string_view ext : kRefusedExtensions) {
    if (upper.find(ext) != std::string::npos) return true;
  }
  return false;
}

std::string ViewErrorText(std::int16_t code) {
  switch (code) {
    case kViewRefused: return "Datei kann nicht gelesen werden!";
    case kTexHeapOverflow: return "Zuwenig Speicher!";
    case 2: return "Datei nicht gefunden!";
    case 3: return "Pfad nicht gefunden!";
    case 5: return "Datei darf nicht gelesen werden!";
    case 152: return "Laufwerk nicht bereit!";
    default: return TexErrorText(code);
  }
}

void ViewParseArgs() {
  vidSnowCheck = false;
  vidDirectVideo = true;
  for (int i = 1; i <= pf::ParamCount(); ++i) {
    std::string arg = pf::ParamStr(i);
    // A host path is the file it names (its DOS path); a switch in its own
    // three characters stays a switch.
    const bool switchSpelling = arg.size() == kSwitchLength && arg[0] == '/';
    if (std::string dos; !switchSpelling && pf::ParamHostPath(i, false, dos)) {
      arg = dos;
    } else if (!arg.empty() && arg[0] == '/') {
      if (!VidTakeSwitch(arg)) ViewUsage();
      continue;
    }
    // Never cut: a name past the DOS limit is not found, never another one.
    viewFileName = arg;
    if (ViewRefusedName(viewFileName)) ViewFail(kViewRefused);
  }
}

// A failed read leaves the string empty, so the result is then 79 blanks that look like an empty
// line; callers must ask for the error themselves. The padding also wipes what the row showed
// before, which lets ViewDrawPage redraw without clearing.
std::string ViewLine() {
  std::string line;
  TexReadLine(line);
  StrSetLength(line, kViewLineWidth);
  return line;
}

void ViewDrawLayout() {
  pf::Console& con = pf::Con();
  con.SetAttr(static_cast<std::uint8_t>(viewTextAttr));
  VidWrite(1, 1, viewTitleAttr, StrCentre(ViewBanner(), pf::kScreenCols));
  VidFill(1, kStatusRow, pf::kScreenCols, kStatusRow, viewStatusAttr, ' ');
  con.GotoXY(kStatusColumn, kStatusRow);
  for (const StatusPiece& piece : kStatusPieces) {
    con.SetAttr(static_cast<std::uint8_t>(piece.key ? viewKeyAttr : viewStatusAttr));
    pf::ConsoleWrite(piece.text);
  }
  // Stays the current attribute for the whole run: neither ViewDrawPage nor ViewKey sets one
  // before writing text.
  con.SetAttr(static_cast<std::uint8_t>(viewTextAttr));
  // The window covers rows 2 to 23 (2 + 22 - 1). From here on the page and scroll code counts rows
  // within it, so its row 1 is screen row 2.
  con.SetWindow({1, kTextTop, pf::kScreenCols, kTextTop + kViewRows - 1});
  con.ClearWindow();
  viewTop = 1;
}

void ViewDrawPage() {
  TexSelectText(viewTop);
  FailOnTexError();
  pf::Con().GotoXY(1, 1);
  std::int16_t n = 0;
  std::int16_t line = static_cast<std::int16_t>(viewTop - 1);
  do {
    ++n;
    ++line;
    // The file's bytes as glyphs, its control bytes too: a CR or BS in a
    // line must not move the cursor, nor a BEL ring.
    pf::ConsoleWriteGlyphs(ViewLine());
    // No line end after the last row: the window must not scroll.
    if (n < kViewRows) pf::ConsoleWrite(kLineEnd);
    FailOnTexError();
  } while (line != viewCount && n != kViewRows);
  viewBottom = line;
}

// Single-line moves are drawn here at once and answer kKeys; page moves only change viewTop and
// leave the drawing to ViewDrawPage. While viewTop is above 1 the window is full, so viewBottom is
// viewTop + 21, and the cases below must keep it so.
ViewNext ViewKey(std::int16_t kind, std::uint8_t code) {
  pf::Console& con = pf::Con();
  if (kind == kKeyChar && (code == pf::kCharEnter || code == pf::kCharEsc)) return ViewNext::kDone;
  if (kind != kKeyExtended) return ViewNext::kKeys;
  const std::int16_t top = viewTop;
  switch (code) {
    case pf::kScanUp:
      if (viewTop > 1) {
        --viewTop;
        --viewBottom;
        TexSelectText(viewTop);
        con.GotoXY(1, 1);
        // Pushes the rows down by one and the last one out of the window, which is why viewBottom
        // was lowered too.
        con.InsertLine();
        pf::ConsoleWriteGlyphs(ViewLine());
        // A failed read would leave a stale line in the row and block
        // every later read; it ends the viewer like a failed page.
        FailOnTexError();
      }
      return ViewNext::kKeys;
    case pf::kScanDown:
      if (viewBottom < viewCount) {
        ++viewTop;
        ++viewBottom;
        TexSelectText(viewBottom);
        con.GotoXY(1, kViewRows);
        // A line end written in the window's last row scrolls it up, freeing that row for the new
        // line.
        pf::ConsoleWrite(kLineEnd);
        pf::ConsoleWriteGlyphs(ViewLine());
        FailOnTexError();
      }
      return ViewNext::kKeys;
    case pf::kScanPgUp:
      if (viewTop - kViewRows >= 1) {
        viewTop = static_cast<std::int16_t>(viewTop - kViewRows);
      } else if (viewTop > 1) {
        viewTop = 1;
      }
      break;
    case pf::kScanPgDn:
      if (viewBottom + kViewRows <= viewCount) {
        viewTop = static_cast<std::int16_t>(viewTop + kViewRows);
      } else if (viewBottom < viewCount) {
        // Lines up the last page with the file's end: with 100 lines and viewBottom 91, viewTop
        // becomes 79. The result is at least 2, because a viewBottom short of viewCount means that
        // 22 rows are filled and more lines follow.
        viewTop = static_cast<std::int16_t>(viewCount - kViewRows + 1);
      }
      break;
    case pf::kScanHome:
      viewTop = 1;
      break;
    case pf::kScanEnd:
      if (viewBottom < viewCount) viewTop = static_cast<std::int16_t>(viewCount - kViewRows + 1);
      break;
    default: return ViewNext::kKeys;
  }
  // A page key that changes nothing, such as Home on the first page, causes no redraw.
  return viewTop != top ? ViewNext::kRedraw : ViewNext::kKeys;
}

void ViewScroll() {
  ViewDrawLayout();
  for (;;) {
    ViewDrawPage();
    ViewNext next = ViewNext::kKeys;
    while (next == ViewNext::kKeys) {
      std::uint8_t code = 0;
      const std::int16_t kind = KeyWait(code);
      next = ViewKey(kind, code);
    }
    if (next == ViewNext::kDone) return;
  }
}

// Meant to run once per run: viewTexInited stays set, so a second call would release the library
// again. The banner comes after the clearing, or it would be wiped.
void ViewCleanup() {
  if (viewTexInited) TexDone();
  VidDone();
  VidClearScreen();
  pf::ConsoleWriteLine(ViewBanner());
}

void ViewFail(std::int16_t code) {
  if (code == 0) return;
  ViewCleanup();
  pf::ConsoleWriteLine("Fehler : " + ViewErrorText(code));
  if (code == pf::kPathNotFound || code == pf::kInvalidDrive) pf::HintUnmappedDrive(viewFileName);
  EndProgram();
}

void ViewUsage() {
  ViewCleanup();
  for (std::string_view line : kUsageLines) pf::ConsoleWriteLine(line);
  EndProgram();
}

void ViewStartUnits() {
  KeyInit();
  AdapterInit();
  VportInit();
  StrInit();
  VidInit(0);
  MemFileInit();
  TexStart();
}

void ViewMain() {
  ViewStartUnits();
  VidClearScreen();
  pf::ConsoleWriteLine(ViewBanner());
  ViewParseArgs();
  VidSetCursorKind(0);
  ViewChooseAttributes();
  TexReportOff();
  TexInit();
  // Set before the error check, so that a failed TexInit is still followed by TexDone in the
  // clean-up.
  viewTexInited = true;
  FailOnTexError();
  std::int16_t fileNumber = 0;
  TexOpen(viewFileName, fileNumber);
  FailOnTexError();
  viewCount = static_cast<std::int16_t>(TexTextCount());
  ViewScroll();
  ViewCleanup();
}

}  // namespace qz
