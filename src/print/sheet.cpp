#include "print/sheet.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "common/str.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/program.h"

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
// Digits of a mantissa a double always holds exactly: 10^15 < 2^53.
constexpr std::size_t kMaxExactDigits = 15;

// Takes the digits at `p` into `mantissa`; answers where they end. Past 19
// digits the mantissa wraps, but it is then not used.
const char* TakeDigits(const char* p, const char* end, std::uint64_t& mantissa) {
  std::uint64_t m = mantissa;
  for (; p != end; ++p) {
    const auto digit = static_cast<std::uint64_t>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) break;
    m = m * 10 + digit;
  }
  mantissa = m;
  return p;
}

// Reads `text`, known to be plain decimal notation with `point` as its
// decimal point, exactly as written and correctly rounded: strtod in the
// "C" locale (made once) takes no other point than ".". Hundreds of digits
// can still overflow, or underflow to zero: no number, while a tiny number
// that stays above zero is read (strtod marks that too as out of range).
[[gnu::noinline]] bool ReadPlainDecimal(std::string_view text, char point, double& value) {
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  std::string plain(text.substr(text[0] == '+' ? 1 : 0));
  std::replace(plain.begin(), plain.end(), point, '.');
  char* end = nullptr;
  errno = 0;
  const double read = ::strtod_l(plain.c_str(), &end, cLocale);
  const bool underflow = errno == ERANGE && read == 0;
  if (underflow || end != plain.data() + plain.size() || !std::isfinite(read)) return false;
  value = read;
  return true;
}

// A number as the syntax of SheetReadNumber reads it.
struct NumberText {
  const char* stop = nullptr;  // the first character after it
  std::uint64_t mantissa = 0;  // its digits, point left out (kept when at most 15)
  std::size_t digits = 0;
  long power = 0;    // the power of ten the digits are scaled by
  std::size_t pointAt = std::string_view::npos;  // from its start; npos without a point
  char point = '.';
  bool negative = false;
};

// Reads a number from `from` on as far as the syntax takes it, with
// `point` as the decimal point, or with either of a point and a comma when
// `commaToo` (the first one met is the point). False when no digit comes,
// or when an exponent has no digit or is 64 or more in magnitude. Made in
// place in the scan of every sheet line (as NumberValue and ReadField
// are): a call there costs about as much as the scan.
[[gnu::always_inline]] inline bool ScanNumber(const char* const from, const char* const end, char point,
                                              bool commaToo, NumberText& number) {
  const char* p = from;
  if (p != end && (*p == '+' || *p == '-')) number.negative = *p++ == '-';
  const char* const whole = p;
  p = TakeDigits(p, end, number.mantissa);
  number.digits = static_cast<std::size_t>(p - whole);
  long fractionDigits = 0;
  if (p != end && (*p == point || (commaToo && *p == ','))) {
    number.point = *p;
    number.pointAt = static_cast<std::size_t>(p - from);
    const char* const fraction = ++p;
    p = TakeDigits(p, end, number.mantissa);
    fractionDigits = p - fraction;
    number.digits += static_cast<std::size_t>(fractionDigits);
  }
  if (number.digits == 0) return false;
  long exponent = 0;
  bool exponentNegative = false;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
    const char* const exponentDigits = p;
    for (; p != end && IsDigit(*p); ++p) {
      if (exponent < kMaxExponent) exponent = exponent * 10 + (*p - '0');
    }
    if (p == exponentDigits || exponent >= kMaxExponent) return false;
  }
  number.power = (exponentNegative ? -exponent : exponent) - fractionDigits;
  number.stop = p;
  return true;
}

// The value of `number`, whose text is `text`. A number of at most 15
// digits and a power of ten up to 22 either way is one exact
// multiplication or division, which rounds correctly as it stands; any
// other goes through ReadPlainDecimal.
[[gnu::always_inline]] inline bool NumberValue(std::string_view text, const NumberText& number, double& value) {
  const long power = number.power;
  const auto maxPower = static_cast<long>(kExactPowersOfTen.size()) - 1;
  if (number.digits <= kMaxExactDigits && power >= -maxPower && power <= maxPower) {
    const double m = static_cast<double>(number.mantissa);
    const double scale = kExactPowersOfTen[static_cast<std::size_t>(power < 0 ? -power : power)];
    const double read = power < 0 ? m / scale : m * scale;
    value = number.negative ? -read : read;
    return true;
  }
  return ReadPlainDecimal(text, number.point, value);
}

// SheetReadNumber with ScanNumber's choice of decimal point; `pointAt`
// gets its position (npos without one).
bool ReadNumber(std::string_view text, char point, bool commaToo, double& value, std::size_t& pointAt) {
  NumberText number;
  const char* const end = text.data() + text.size();
  if (!ScanNumber(text.data(), end, point, commaToo, number) || number.stop != end) return false;
  pointAt = number.pointAt;
  return NumberValue(text, number, value);
}

// `text` without the blanks at its start and end.
std::string_view TrimBlanks(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first != last && *first == ' ') ++first;
  while (last != first && last[-1] == ' ') --last;
  return {first, static_cast<std::size_t>(last - first)};
}

// Reads a line of an open sheet file (TextReader::ReadLineView); a failure
// after the opening is fatal. Both looks are made in place in the load's
// loop: there the reader's look at a line it holds costs less than a call.
[[gnu::always_inline]] inline void ReadLineOrDie(platform::TextReader& file, std::string_view& line,
                                                 std::string& room) {
  if (const platform::IoCode code = file.ReadLineView(line, room); code != platform::kOk) {
    platform::RunError(code, file.Name());
  }
}

[[gnu::always_inline]] inline bool AtEndOrDie(platform::TextReader& file) {
  platform::IoCode code = platform::kOk;
  const bool end = file.AtEnd(code);
  if (code != platform::kOk) platform::RunError(code, file.Name());
  return end;
}

// The file keeps its name when it is closed.
void CloseOrDie(platform::TextReader& file) {
  if (const platform::IoCode code = file.Close(); code != platform::kOk) platform::RunError(code, file.Name());
}

// Copies `n` bytes, at most 32, by two fixed-size moves that overlap
// where `n` is not their size: fewer steps than a copy of any length.
void CopyShort(char* to, const char* from, std::size_t n) {
  auto twice = [&](auto word) {
    std::memcpy(to, from, sizeof word);
    std::memcpy(to + n - sizeof word, from + n - sizeof word, sizeof word);
  };
  if (n >= 16) {
    twice(std::array<char, 16>{});
  } else if (n >= 8) {
    twice(std::uint64_t{});
  } else if (n >= 4) {
    twice(std::uint32_t{});
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// `text` cut or filled with blanks to `Width` characters into `stored`,
// whose room is kept: made up beside it and copied in one piece.
template <std::size_t Width>
void StoreText(std::string& stored, std::string_view text) {
  static_assert(Width <= 32, "CopyShort copies at most 32 bytes");
  char padded[Width];
  std::memset(padded, ' ', Width);
  CopyShort(padded, text.data(), std::min(text.size(), Width));
  stored.clear();
  stored.append(padded, Width);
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
[[gnu::always_inline]] inline std::int16_t ReadField(std::string_view line, std::uint8_t& fieldColumn,
                                                     std::uint8_t& fieldWidth, std::uint8_t& fieldDecimals,
                                                     double& value, int& open, int& close) {
  open = close = 0;
  const char* const text = line.data();
  const char* const end = text + line.size();
  const auto* const p1 = static_cast<const char*>(std::memchr(text, '[', line.size()));
  if (p1 == nullptr) {
    fieldColumn = fieldWidth = fieldDecimals = 0;
    value = 0;
    return 0;
  }
  auto accept = [&](const char* p2, std::size_t numberSize, std::size_t pointAt, double number) {
    value = number;
    fieldDecimals = pointAt == std::string_view::npos ? 0 : static_cast<std::uint8_t>(numberSize - (pointAt + 1));
    // Positions from 1.
    open = static_cast<int>(p1 - text + 1);
    close = static_cast<int>(p2 - text + 1);
    fieldWidth = static_cast<std::uint8_t>(close - open - 1);
    fieldColumn = static_cast<std::uint8_t>(open);
    return std::int16_t{0};
  };
  // The usual field in one pass: blanks, a number, blanks and the "]".
  const char* from = p1 + 1;
  while (from != end && *from == ' ') ++from;
  NumberText number;
  if (ScanNumber(from, end, '.', true, number)) {
    const char* p2 = number.stop;
    while (p2 != end && *p2 == ' ') ++p2;
    const std::string_view n(from, static_cast<std::size_t>(number.stop - from));
    double read = 0;
    if (p2 != end && *p2 == ']' && NumberValue(n, number, read)) return accept(p2, n.size(), number.pointAt, read);
  }
  // Any other: its "]", then its text as a whole.
  const auto* const p2 =
      static_cast<const char*>(std::memchr(p1 + 1, ']', static_cast<std::size_t>(end - (p1 + 1))));
  if (p2 == nullptr) {
    fieldColumn = fieldWidth = fieldDecimals = 0;
    value = 0;
    sheetError = kSheetNoClosingBracket;
    return 1;
  }
  const std::string_view n = TrimBlanks({p1 + 1, static_cast<std::size_t>(p2 - p1 - 1)});
  // A comma is the decimal point as well as a point is, but a number has
  // only one of them: a second, of either kind, is no number.
  double read = 0;
  std::size_t at = 0;
  if (!ReadNumber(n, '.', true, read, at)) {
    value = 0;
    sheetError = kSheetNotANumber;
    return static_cast<std::int16_t>(p1 - text + 2);
  }
  return accept(p2, n.size(), at, read);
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
  // Lines the reader cannot show in its buffer are read into `room`.
  std::string room;
  std::string_view title;
  ReadLineOrDie(file, title, room);
  sheetReadOnly = title.find("READONLY") != std::string_view::npos;
  StoreText<kSheetTitleWidth>(sheet.header.title, title);

  std::string_view fileName = name;
  fileName.remove_suffix(std::min<std::size_t>(fileName.size(), 4));
  if (const auto sep = fileName.find_last_of(":\\"); sep != std::string_view::npos) fileName.remove_prefix(sep + 1);
  sheet.header.fileName.assign(fileName.substr(0, kSheetFileNameWidth));

  bool anyCharacter = false;
  std::int16_t fault = 0;
  for (int i = 0; i < kSheetLines && !AtEndOrDie(file); ++i) {
    std::string_view text;
    ReadLineOrDie(file, text, room);
    anyCharacter = anyCharacter || !text.empty();
    SheetLine& line = sheet.lines[static_cast<std::size_t>(i)];
    int open = 0, close = 0;
    if (ReadField(text, line.fieldColumn, line.fieldWidth, line.fieldDecimals, line.value, open, close) != 0) {
      fault = sheetError;
    }
    StoreText<kSheetLineWidth>(line.text, text);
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
