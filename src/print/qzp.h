// The print utility's driver: the messages, the command line, the loop over
// the matching sheets, the printing of one sheet and the key-press prompt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "print/sheet.h"

namespace qz {

constexpr int kQzpMessageCount = 12;
constexpr int kQzpUsage = 1;
constexpr int kQzpFileNotFound = 2;
constexpr int kQzpPathNotFound = 3;
constexpr int kQzpDeviceError = 7;
constexpr int kQzpNoMemory = 8;
constexpr int kQzpWrongType = 9;
constexpr int kQzpAskPrompt = 11;
constexpr int kQzpPrintingSuffix = 12;
// The exit code of a run whose printer failed: what was sent did not all
// reach it.
constexpr int kQzpPrinterFailed = 1;

// Message texts 1..12 at index 0..11, code page 437.
extern std::array<std::string, kQzpMessageCount> qzpMessages;
extern std::int16_t qzpMessageNumber;
extern std::string qzpSheetPattern;
extern std::string qzpDefinitionFile;
extern std::string qzpHeaderFile;

// Start-up step: the built-in texts and names.
void QzpInit();

void QzpShowMessage(std::int16_t n);
void QzpTakeSheetArgument();
void QzpAskContinue();
void QzpCheckKey();
void QzpPrintSheet(std::string_view name);
// Puts the printed text of `line` at `into`: 25 characters, the field's
// brackets blank and underscores between them. A line as loaded (its 25
// characters, its field where it records it) is put in place as it
// stands; any other goes the long way, through its formatted text
// (SheetFormatLineInto) in `text`, whose room is kept.
void QzpPutLine(const SheetLine& line, char* into, std::string& text);
// Writes what was sent to the printer and ends the run when the printer
// failed: message 7, the failure on standard error, exit code
// kQzpPrinterFailed. Nothing when it did not. Looked at before the sheet's
// line on the screen and after its form feed: its rows go out together.
void QzpCheckDevice();

// The whole run after start-up; returns when the program ends normally.
void QzpMain();

}  // namespace qz
