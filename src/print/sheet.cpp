#include "print/sheet.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/str.h"
#include "platform/host/files.h"
#include "platform/host/program.h"

namespace qz {

std::int16_t sheetError = 0;
bool sheetReadOnly = false;

namespace {

constexpr int kMaxExponent = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10^0 .. 10^22, the powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;

// SheetReadNumber with `point` as the decimal point, or with either of a
// point and a comma when `commaToo` (the first one met is the point);
// `pointAt` gets its position (npos without one). A number of at most
// 2^53 in its digits and a power of ten up to 22 either way is one exact
// multiplication or division, which rounds correctly as it stands; any
// other goes through from_chars.
bool ReadNumber(std::string_view text, char point, bool commaToo, double& value, std::size_t& pointAt) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  const bool negative = n > 0 && text[0] == '-';
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::uint64_t mantissa = 0;
  bool mantissaExact = true;
  long fractionDigits = 0;
  std::size_t digits = 0;
  auto takeDigit = [&](char c) {
    if (mantissa > (kMaxExactMantissa - 9) / 10) mantissaExact = false;
    if (mantissaExact) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    ++digits;
  };
  while (i < n && IsDigit(text[i])) takeDigit(text[i++]);
  pointAt = std::string_view::npos;
  if (i < n && (text[i] == point || (commaToo && text[i] == ','))) {
    point = text[i];
    pointAt = i++;
    while (i < n && IsDigit(text[i])) {
      takeDigit(text[i++]);
      ++fractionDigits;
    }
  }
  if (digits == 0) return false;
  long exponent = 0;
  bool exponentNegative = false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
    std::size_t expDigits = 0;
    while (i < n && IsDigit(text[i])) {
      if (exponent < kMaxExponent) exponent = exponent * 10 + (text[i] - '0');
      ++i;
      ++expDigits;
    }
    if (expDigits == 0 || exponent >= kMaxExponent) return false;
  }
  if (i != n) return false;
  const long power = (exponentNegative ? -exponent : exponent) - fractionDigits;
  const auto maxPower = static_cast<long>(kExactPowersOfTen.size()) - 1;
  if (mantissaExact && power >= -maxPower && power <= maxPower) {
    const double m = static_cast<double>(mantissa);
    const double scale = kExactPowersOfTen[static_cast<std::size_t>(power < 0 ? -power : power)];
    const double read = power < 0 ? m / scale : m * scale;
    value = negative ? -read : read;
    return true;
  }
  // The text is now known to be plain decimal notation, which from_chars
  // reads exactly as written, correctly rounded; it takes no "+" and only
  // "." as the point.
  std::string plain(text.substr(text[0] == '+' ? 1 : 0));
  std::replace(plain.begin(), plain.end(), point, '.');
  double read = 0;
  const auto [end, err] = std::from_chars(plain.data(), plain.data() + plain.size(), read);
  // Hundreds of digits can still overflow.
  if (err != std::errc() || end != plain.data() + plain.size() || !std::isfinite(read)) return false;
  value = read;
  return true;
}

// `text` without the blanks at its start and end.
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads a line of an open sheet file; a failure after the opening is fatal.
void ReadLineOrDie(platform::TextReader& file, std::string& line) {
  if (const platform::IoCode code = file.ReadLine(line); code != platform::kOk) {
    platform::RunError(code, file.Name());
  }
}

bool AtEndOrDie(platform::TextReader& file) {
  platform::IoCode code = platform::kOk;
  const bool end = file.AtEnd(code);
  if (code != platform::kOk) platform::RunError(code, file.Name());
  return end;
}

void CloseOrDie(platform::TextReader& file) {
  const std::string name = file.Name();
  if (const platform::IoCode code = file.Close(); code != platform::kOk) platform::RunError(code, name);
}

}  // namespace

void SheetInit() {
  sheetError = 0;
  sheetReadOnly = false;
}

bool SheetReadNumber(std::string_view text, double& value) {
  std::size_t pointAt = 0;
  return ReadNumber(text, '.', false, value, pointAt);
}

namespace {

// The storage of the sheet freed last, for the next one: a sheet is
// allocated and freed once per printed sheet.
std::unique_ptr<Sheet> sheetSpare;

// Empties a line as a new one is, keeping the room of its text.
void ClearLine(SheetLine& line) {
  line.text.clear();
  line.fieldColumn = line.fieldWidth = line.fieldDecimals = 0;
  line.value = 0;
  line.reserved1 = 0;
  line.reserved2 = 0;
  line.reserved3 = {};
}

}  // namespace

// The new sheet is empty, header and lines, as a value-initialised one.
void SheetAlloc(SheetRef& sheet) {
  if (!sheet.Adopt(sheetSpare)) {
    sheetError = kSheetNoMemory;
    return;
  }
  sheet->header.title.clear();
  sheet->header.fileName.clear();
  SheetClear(*sheet);
}

void SheetFree(SheetRef& sheet) { sheetSpare = sheet.Release(); }

void SheetClear(Sheet& sheet) {
  for (SheetLine& line : sheet.lines) ClearLine(line);
}

namespace {

// SheetParseLine without the blanked copy; `open` and `close` get the
// positions (from 1) of the field's brackets, 0 when the line has none.
std::int16_t ReadField(std::string_view line, std::uint8_t& fieldColumn, std::uint8_t& fieldWidth,
                       std::uint8_t& fieldDecimals, double& value, int& open, int& close) {
  auto noField = [&] {
    fieldColumn = fieldWidth = fieldDecimals = 0;
    value = 0;
  };
  open = close = 0;
  const auto p1 = line.find('[');
  if (p1 == std::string_view::npos) {
    noField();
    return 0;
  }
  const auto p2 = line.find(']', p1 + 1);
  if (p2 == std::string_view::npos) {
    noField();
    sheetError = kSheetNoClosingBracket;
    return 1;
  }
  const std::string_view n = TrimBlanks(line.substr(p1 + 1, p2 - p1 - 1));
  // A comma is the decimal point as well as a point is, but a number has
  // only one of them: a second, of either kind, is no number.
  double number = 0;
  std::size_t at = 0;
  if (!ReadNumber(n, '.', true, number, at)) {
    value = 0;
    sheetError = kSheetNotANumber;
    return static_cast<std::int16_t>(p1 + 2);
  }
  value = number;
  fieldDecimals = at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(n.size() - (at + 1));
  // Positions from 1.
  fieldWidth = static_cast<std::uint8_t>(p2 - p1 - 1);
  fieldColumn = static_cast<std::uint8_t>(p1 + 1);
  open = static_cast<int>(p1 + 1);
  close = static_cast<int>(p2 + 1);
  return 0;
}

}  // namespace

std::int16_t SheetParseLine(std::string_view line, std::uint8_t& fieldColumn, std::uint8_t& fieldWidth,
                            std::uint8_t& fieldDecimals, double& value, std::string& blanked) {
  int open = 0, close = 0;
  const std::int16_t code = ReadField(line, fieldColumn, fieldWidth, fieldDecimals, value, open, close);
  if (code == 0) {
    blanked.assign(line);
    if (open != 0) StrFillRange(' ', blanked, open, close - open + 1);
  } else if (code == 1) {
    blanked.clear();
  }
  // A number that is none leaves `blanked` as it was.
  return code;
}

void SheetLoad(Sheet& sheet, std::string_view name, const platform::SearchRec* found) {
  SheetClear(sheet);
  platform::TextReader file;
  sheetError = found != nullptr ? file.OpenFound(name, found->host, found->attr) : file.Open(name);
  if (sheetError != 0) return;
  if (AtEndOrDie(file)) {
    sheetError = kSheetEmpty;
    CloseOrDie(file);
    return;
  }
  std::string title;
  ReadLineOrDie(file, title);
  sheetReadOnly = title.find("READONLY") != std::string::npos;
  sheet.header.title = title;
  StrSetLength(sheet.header.title, kSheetTitleWidth);

  std::string_view fileName = name;
  fileName.remove_suffix(std::min<std::size_t>(fileName.size(), 4));
  if (const auto sep = fileName.find_last_of(":\\"); sep != std::string_view::npos) fileName.remove_prefix(sep + 1);
  sheet.header.fileName.assign(fileName.substr(0, kSheetFileNameWidth));

  bool anyCharacter = false;
  std::int16_t fault = 0;
  // One line for all lines: its room is kept.
  std::string text;
  for (int i = 0; i < kSheetLines && !AtEndOrDie(file); ++i) {
    ReadLineOrDie(file, text);
    anyCharacter = anyCharacter || !text.empty();
    SheetLine& line = sheet.lines[static_cast<std::size_t>(i)];
    int open = 0, close = 0;
    if (ReadField(text, line.fieldColumn, line.fieldWidth, line.fieldDecimals, line.value, open, close) != 0) {
      fault = sheetError;
    }
    line.text = text;
    StrSetLength(line.text, kSheetLineWidth);
  }
  if (fault != 0) {
    sheetError = fault;
    CloseOrDie(file);
    return;
  }
  if (!anyCharacter) {
    SheetClear(sheet);
    sheetError = kSheetEmpty;
  }
  CloseOrDie(file);
}

std::string SheetFormatLine(const SheetLine& line) {
  std::string text;
  SheetFormatLineInto(line, text);
  return text;
}

void SheetFormatLineInto(const SheetLine& line, std::string& text) {
  // A field that is the one the line records was read as a number when the
  // line was loaded: it is blanked without reading it again.
  const std::string_view stored = line.text;
  const auto open = stored.find('[');
  const auto close = open == std::string_view::npos ? open : stored.find(']', open + 1);
  if (close != std::string_view::npos && line.fieldColumn == open + 1 && line.fieldWidth == close - open - 1) {
    text.assign(stored);
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(open), text.begin() + static_cast<std::ptrdiff_t>(close + 1),
              ' ');
    return;
  }
  std::uint8_t column = 0, width = 0, decimals = 0;
  double value = 0;
  const std::int16_t pos = SheetParseLine(line.text, column, width, decimals, value, text);
  if (pos != 0) text = "Error " + StrReal(SheetResult(), 2, 0) + " Pos " + StrReal(pos, 2, 0);
}

SheetLine SheetGetLine(const Sheet& sheet, int number) {
  if (number < 1 || number > kSheetLines) return SheetLine{};
  return sheet.lines[static_cast<std::size_t>(number - 1)];
}

const SheetHeader& SheetGetHeader(const Sheet& sheet) { return sheet.header; }

std::int16_t SheetResult() {
  const std::int16_t code = sheetError;
  sheetError = 0;
  return code;
}

}  // namespace qz
