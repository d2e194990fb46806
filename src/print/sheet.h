// The calculation sheet: its file format (.KLK), the sheet in memory, and
// the checking of the number fields of its lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/dos/dir_search.h"
#include "platform/host/sys/heap.h"

namespace qz {

constexpr int kSheetLines = 66;
constexpr int kSheetTitleWidth = 32;
constexpr int kSheetLineWidth = 25;
constexpr int kSheetFileNameWidth = 12;

// Error codes of the unit besides the platform's positive I/O codes.
constexpr std::int16_t kSheetEmpty = -2;
constexpr std::int16_t kSheetNoMemory = -3;
constexpr std::int16_t kSheetNoClosingBracket = -4;
constexpr std::int16_t kSheetNotANumber = -5;

struct SheetHeader {
  std::string title;     // always 32 characters after loading
  std::string fileName;  // the file's name without directory and extension
};

struct SheetLine {
  std::string text;  // always 25 characters after loading
  std::uint8_t fieldColumn = 0;  // column of the field's "[", 0 = no field
  std::uint8_t fieldWidth = 0;   // characters between "[" and "]"
  std::uint8_t fieldDecimals = 0;
  double value = 0;
  // Kept for the record layout of the product; always zero here.
  std::int16_t reserved1 = 0;
  std::uint8_t reserved2 = 0;
  std::array<double, 3> reserved3{};
};

struct Sheet {
  SheetHeader header;
  std::array<SheetLine, kSheetLines> lines;  // lines 1..66 at index 0..65
};

using SheetRef = platform::HeapBox<Sheet>;

// Unit state.
extern std::int16_t sheetError;
extern bool sheetReadOnly;

void SheetInit();

void SheetAlloc(SheetRef& sheet);
void SheetFree(SheetRef& sheet);
void SheetClear(Sheet& sheet);
// `found`, when given, is the directory search's record of the file: it
// is opened where the search found it.
void SheetLoad(Sheet& sheet, std::string_view name, const platform::SearchRec* found = nullptr);
std::int16_t SheetParseLine(std::string_view line, std::uint8_t& fieldColumn, std::uint8_t& fieldWidth,
                            std::uint8_t& fieldDecimals, double& value, std::string& blanked);
std::string SheetFormatLine(const SheetLine& line);
// The same into `text`, whose room is kept for the next line. A field where
// the line records it (as loaded) is taken as read: it is not read again.
void SheetFormatLineInto(const SheetLine& line, std::string& text);
SheetLine SheetGetLine(const Sheet& sheet, int number);
const SheetHeader& SheetGetHeader(const Sheet& sheet);
std::int16_t SheetResult();

// Reads a field's number text by the sheet file's syntax: an optional sign,
// digits with an optional decimal point and fraction, an optional exponent
// below 64 in magnitude. The whole text must be used.
bool SheetReadNumber(std::string_view text, double& value);

}  // namespace qz
