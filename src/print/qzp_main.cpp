#include "print/qzp.h"

#include <algorithm>
#include <cstring>

#include "common/paths.h"
#include "common/str.h"
#include "platform/console/print_console.h"
#include "platform/host/frame/host.h"
#include "platform/host/frame/program.h"
#include "platform/printer/printer_port.h"
#include "print/hdr.h"
#include "print/prn.h"
#include "print/qzp_texts.h"

namespace qz {

std::array<std::string, kQzpMessageCount> qzpMessages;
std::int16_t qzpMessageNumber = 0;
std::string qzpSheetPattern;
std::string qzpDefinitionFile;
std::string qzpHeaderFile;

namespace {

constexpr int kRows = 22;
constexpr char kFieldFill = '_';

// Built-in German texts (code page 437: 0x84 is "ä").
const std::array<std::string, kQzpMessageCount> kBuiltInMessages = {
    "Aufruf :  QZPRINT <Rechenblattname>",
    "Datei nicht gefunden",
    "Pfad nicht gefunden",
    "Zuviele offene Dateien",
    "Zugriff auf Datei abgelehnt",
    "Datei Fehler",
    "Ger\x84te-Fehler (KLK-Datei, Laufwerk oder Drucker)",
    "Zuwenig Speicher",
    "Falscher Datei-Typ",
    "",
    "Weiter drucken (J/N)?",
    "  --> wird gedruckt",
};

const std::string& Message(int n) { return qzpMessages[static_cast<std::size_t>(n - 1)]; }

void EndProgram() { platform::ProgramExit(0); }

// The sheet's page header, sent before its rows. Its result stays in
// prnError unread: a missing or faulty header file never stops the rows.
void QzpHeaderStep(const SheetHeader& header) {
  HdrSetVar(3, header.fileName);
  HdrSetVar(4, header.title);
  HdrSetVar(5, "");
  HdrSetVar(6, "");
  QzpCheckKey();
  HdrPrint(qzpHeaderFile);
  QzpCheckKey();
}

// Whether `n` bytes at `p` hold `c`.
bool Holds(const char* p, std::size_t n, char c) { return std::memchr(p, c, n) != nullptr; }

// QzpPutLine, made in place in SheetRow: a call costs about as much as
// the line.
[[gnu::always_inline]] inline void PutLine(const SheetLine& line, char* into, std::string& text) {
  const std::string_view stored = line.text;
  constexpr auto kWidth = static_cast<std::size_t>(kSheetLineWidth);
  if (stored.size() == kWidth) {
    const char* const s = stored.data();
    const std::size_t column = line.fieldColumn;
    const std::size_t width = line.fieldWidth;
    if (column == 0) {
      if (!Holds(s, kWidth, '[')) {
        std::memcpy(into, s, kWidth);
        return;
      }
    } else if (column + width < kWidth && s[column - 1] == '[' && s[column + width] == ']' &&
               !Holds(s, column - 1, '[') && !Holds(s + column, width, ']')) {
      // The field's first "[" is at its column and the first "]" after it
      // closes it at its width: the field where the line records it.
      std::memcpy(into, s, kWidth);
      char* const field = into + column - 1;
      field[0] = ' ';
      std::memset(field + 1, kFieldFill, width);
      field[width + 1] = ' ';
      return;
    }
  }
  SheetFormatLineInto(line, text);
  StrFillRange(kFieldFill, text, line.fieldColumn + 1, line.fieldWidth);
  StrSetLength(text, kSheetLineWidth);
  std::memcpy(into, text.data(), kWidth);
}

// One printed row: sheet lines r, r + 22 and r + 44 side by side, each
// with underscores in its number field, 25 characters wide. `text` is
// room for one line.
using Row = std::array<char, 3 * kSheetLineWidth>;
void SheetRow(const Sheet& sheet, int r, Row& row, std::string& text) {
  for (int column = 0; column < 3; ++column) {
    PutLine(sheet.lines[static_cast<std::size_t>(r - 1 + column * kRows)], row.data() + column * kSheetLineWidth, text);
  }
}

// A sheet directory or entry that cannot be read ends the run as a sheet
// that cannot be read does: no sheet is left out without a word.
void QzpCheckSearch() {
  if (PathFindFailed()) platform::RunError(pathFindError, PathFindFailedName());
}

}  // namespace

void QzpPutLine(const SheetLine& line, char* into, std::string& text) { PutLine(line, into, text); }

void QzpInit() {
  qzpMessages = kBuiltInMessages;
  qzpMessageNumber = 0;
  qzpSheetPattern.clear();
  qzpDefinitionFile = "QZ.PDF";
  qzpHeaderFile = "QZ.HDF";
}

void QzpShowMessage(std::int16_t n) {
  platform::ConWriteLine("");
  if (n >= 1 && n <= 9) platform::ConWriteLine(Message(n));
  qzpMessageNumber = n;
}

void QzpTakeSheetArgument() {
  if (platform::ParamCount() < 1) {
    QzpShowMessage(kQzpUsage);
    return;
  }
  std::string argument = platform::ParamStr(1);
  platform::ParamHostPath(1, true, argument);
  qzpSheetPattern = platform::FullPath(argument);
  std::string dir, name, ext;
  PathSplit(qzpSheetPattern, dir, name, ext);
  if (PathCheck(dir) != 0) {
    QzpShowMessage(kQzpPathNotFound);
    platform::HintUnmappedDrive(dir);
  }
  if (ext.empty()) {
    // Never cut: a pattern past the DOS limit must find nothing, not the
    // files its first 255 characters would name.
    qzpSheetPattern += ".KLK";
  } else if (StrUpper(ext) != ".KLK") {
    QzpShowMessage(kQzpWrongType);
  }
}

void QzpAskContinue() {
  // The keys typed before the question is on the screen are dropped; those
  // typed after it are its answer.
  platform::ConFlushKeys();
  platform::ConWrite(Message(kQzpAskPrompt));
  for (;;) {
    // The end of piped input answers "N": no key will ever come.
    const char key = platform::ConReadKey('N');
    const bool stop = key == 'N' || key == 'n';
    if (!stop && key != 'J' && key != 'j' && key != 'Y' && key != 'y') continue;
    // The answer ends the prompt's line.
    platform::ConWriteLine("");
    if (!stop) return;
    PrnClose();
    QzpCheckDevice();
    EndProgram();
  }
}

void QzpCheckDevice() {
  PrnFlush();
  if (!PrnDeviceFailed()) return;
  QzpShowMessage(kQzpDeviceError);
  PrnReportFault();
  platform::ProgramExit(kQzpPrinterFailed);
}

void QzpCheckKey() {
  if (platform::ConKeyPressed()) QzpAskContinue();
}

void QzpPrintSheet(std::string_view name) {
  SheetRef sheet;
  SheetAlloc(sheet);
  if (SheetResult() != 0) {
    QzpShowMessage(kQzpNoMemory);
    return;
  }
  SheetLoad(*sheet, name, PathFoundEntryOf(name));
  if (SheetResult() != 0) {
    QzpShowMessage(kQzpDeviceError);
    return;
  }
  QzpHeaderStep(SheetGetHeader(*sheet));
  QzpCheckDevice();
  platform::ConWriteLine(std::string(name) + Message(kQzpPrintingSuffix));
  Row row;
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    SheetRow(*sheet, r, row, text);
    QzpCheckKey();
    PrnSendLine({row.data(), row.size()});
    QzpCheckKey();
  }
  QzpCheckKey();
  PrnSend(prnFormFeed);
  QzpCheckDevice();
  SheetFree(sheet);
}

void QzpMain() {
  QzpReadStartupTexts();
  QzpTakeSheetArgument();
  if (qzpMessageNumber != 0) return;
  // The printer never writes into a file that the run reads.
  for (const std::string& input : {qzpDefinitionFile, qzpHeaderFile, std::string(kQzpTextFile), qzpSheetPattern}) {
    platform::KeepFromPrinter(input);
  }
  PrnOpen(qzpDefinitionFile);
  if (PrnResult() == kPrnNotReady) {
    // Nothing was printed: the port, its target and the host's reason go
    // to standard error, and the run ends as after a failed write.
    QzpShowMessage(kQzpDeviceError);
    PrnReportFault();
    platform::ProgramExit(kQzpPrinterFailed);
  }
  QzpCheckDevice();
  qzpSheetPattern = PathFindFirst(qzpSheetPattern);
  QzpCheckSearch();
  if (qzpSheetPattern.empty()) {
    QzpShowMessage(kQzpFileNotFound);
  } else {
    do {
      QzpPrintSheet(qzpSheetPattern);
      QzpCheckKey();
      if (qzpMessageNumber != 0) EndProgram();
      qzpSheetPattern = PathFindNext();
      QzpCheckSearch();
    } while (!qzpSheetPattern.empty());
  }
  PrnClose();
  QzpCheckDevice();
}

}  // namespace qz
