#include "print/dt_format.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/str.h"
#include "platform/host/sys/clock.h"

namespace qz {
namespace {

constexpr char kTokenMark = '@';
constexpr std::size_t kTimeTokens = 4;
constexpr std::size_t kDateTokens = 5;
constexpr std::size_t kTimeTokenLength = 2;
constexpr std::size_t kDateTokenLength = 2;
constexpr std::string_view kYearToken = "YYYY";
constexpr std::size_t kWeekdayNameMax = 10;
constexpr std::size_t kMonthNameMax = 12;

// Literal pieces around the tokens: piece 0 before token 1, piece k after
// token k.
template <std::size_t kTokens>
struct DtFormat {
  std::array<std::string, kTokens> tokens;
  std::array<std::string, kTokens + 1> pieces;
};

using DtTimeFormat = DtFormat<kTimeTokens>;
using DtDateFormat = DtFormat<kDateTokens>;

DtTimeFormat dtTimeFormat;
DtDateFormat dtDateFormat;
std::array<std::string, 7> dtWeekdayNames;
std::array<std::string, 12> dtMonthNames;

// The text a format was parsed from: the header file sets the same
// formats for every sheet, and the same text parses to the same format.
struct DtFormatText {
  bool set = false;
  std::string text;
};
DtFormatText dtTimeFormatText;
DtFormatText dtDateFormatText;

// Whether the time format shows hundredths: without them its text changes
// only with the second.
bool dtTimeShowsHundredths = false;

// The last text formatted, by what it was formatted from: every sheet of
// a run prints the same date, and the same time for as long as the clock
// shows it. Any change of a format or of the names drops it.
struct DtText {
  bool valid = false;
  std::int32_t key = 0;
  std::string text;
};
DtText dtTimeText;
DtText dtDateText;

// The day number of the last date the clock showed, reckoned once for
// each day.
struct DtDay {
  bool valid = false;
  platform::ClockTime date;
  std::int32_t number = 0;
};
DtDay dtToday;

// Whether `format` differs from the text last parsed; records it if so.
bool NewFormatText(DtFormatText& last, std::string_view format) {
  if (last.set && last.text == format) return false;
  last.set = true;
  last.text.assign(format);
  return true;
}

void AppendCut(std::string& s, std::string_view t) {
  const std::size_t room = kMaxStr > static_cast<int>(s.size()) ? static_cast<std::size_t>(kMaxStr) - s.size() : 0;
  s.append(t.substr(0, room));
}

// Walks the format: text goes into the current piece, "@" starts a token
// (of `tokenLength` characters, or "YYYY" where `yearToken` allows it) and
// moves on to the next piece. An "@" beyond the last token ends the walk.
template <std::size_t kTokens>
void ParseFormat(std::string_view format, std::size_t tokenLength, bool yearToken, DtFormat<kTokens>& out) {
  out = DtFormat<kTokens>{};
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != kTokenMark) {
      AppendCut(out.pieces[k], format.substr(i, 1));
      ++i;
      continue;
    }
    if (k == kTokens) return;
    const std::string_view rest = format.substr(i + 1);
    const std::size_t length = yearToken && rest.substr(0, kYearToken.size()) == kYearToken ? kYearToken.size() : tokenLength;
    out.tokens[k] = std::string(rest.substr(0, length));
    ++k;
    i += 1 + std::min(length, rest.size());
  }
}

// A number right-aligned in `width` columns, leading blanks below that.
std::string Columns(int value, int width) {
  std::string text = std::to_string(value);
  if (text.size() < static_cast<std::size_t>(width)) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// Turns the leading blank of a two-column number into a zero.
void ZeroPad(std::string& text) {
  if (!text.empty() && text[0] == ' ') text[0] = '0';
}

// Appends `value` and the piece after its token.
void AppendField(std::string& out, std::string_view value, std::string_view piece) {
  AppendCut(out, value);
  AppendCut(out, piece);
}

}  // namespace

void DtInit() {
  DtSetTimeFormat("@hH:@MM:@SS");
  DtSetDateFormat("@dD.@MM.@YYYY");
  DtSetWeekdayNames({"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"});
  DtSetMonthNames({"Januar", "Februar", "M\x84rz", "April", "May", "Juni", "Juli", "August", "September", "Oktober",
                   "November", "Dezember"});
}

void DtSetTimeFormat(std::string_view format) {
  if (!NewFormatText(dtTimeFormatText, format)) return;
  ParseFormat(format, kTimeTokenLength, false, dtTimeFormat);
  dtTimeShowsHundredths = std::any_of(dtTimeFormat.tokens.begin(), dtTimeFormat.tokens.end(),
                                      [](const std::string& token) { return token == "HS" || token == "hS"; });
  dtTimeText.valid = false;
}

void DtSetDateFormat(std::string_view format) {
  if (!NewFormatText(dtDateFormatText, format)) return;
  ParseFormat(format, kDateTokenLength, true, dtDateFormat);
  dtDateText.valid = false;
}

const std::string& DtTimeText(std::int32_t t) {
  std::int32_t key = t % kDtDayHundredths;
  if (key < 0) key += kDtDayHundredths;
  if (!dtTimeShowsHundredths) key /= 100;
  if (!dtTimeText.valid || dtTimeText.key != key) {
    dtTimeText.text = DtFormatTime(t);
    dtTimeText.key = key;
    dtTimeText.valid = true;
  }
  return dtTimeText.text;
}

const std::string& DtDateText(std::int32_t d) {
  if (!dtDateText.valid || dtDateText.key != d) {
    dtDateText.text = DtFormatDate(d);
    dtDateText.key = d;
    dtDateText.valid = true;
  }
  return dtDateText.text;
}

std::string DtFormatTime(std::int32_t t) {
  std::int16_t h, m, s, hs;
  DtSplitTime(t, h, m, s, hs);
  std::string hours = Columns(h, 2);
  std::string minutes = Columns(m, 2);
  std::string seconds = Columns(s, 2);
  std::string hundredths = Columns(hs, 2);
  std::string out = dtTimeFormat.pieces[0];
  for (std::size_t k = 1; k <= kTimeTokens; ++k) {
    const std::string& token = dtTimeFormat.tokens[k - 1];
    std::string* value = nullptr;
    bool zero = false;
    if (token == "HH" || token == "hH") {
      value = &hours;
      zero = token == "HH";
    } else if (token == "MM" || token == "mM") {
      value = &minutes;
      zero = token == "MM";
    } else if (token == "SS" || token == "sS") {
      value = &seconds;
      zero = token == "SS";
    } else if (token == "HS" || token == "hS") {
      value = &hundredths;
      zero = token == "HS";
    } else {
      continue;  // an empty or unknown token drops its piece too
    }
    if (zero) ZeroPad(*value);
    AppendField(out, *value, dtTimeFormat.pieces[k]);
  }
  return out;
}

std::string DtFormatDate(std::int32_t d) {
  std::int16_t day, month, year;
  DtSplitDayNumber(d, day, month, year);
  std::string dayText = Columns(day, 2);
  std::string monthText = Columns(month, 2);
  std::string yearText = Columns(year, 4);
  std::string out = dtDateFormat.pieces[0];
  for (std::size_t k = 1; k <= kDateTokens; ++k) {
    const std::string& token = dtDateFormat.tokens[k - 1];
    const std::string& piece = dtDateFormat.pieces[k];
    if (token == "DD" || token == "dD") {
      if (token == "DD") ZeroPad(dayText);
      AppendField(out, dayText, piece);
    } else if (token == "MM" || token == "mM") {
      if (token == "MM") ZeroPad(monthText);
      AppendField(out, monthText, piece);
    } else if (token == "DN") {
      AppendField(out, dtWeekdayNames[static_cast<std::size_t>(DtWeekday(d) - 1)], piece);
    } else if (token == "MN") {
      // Only a day number far outside the calendar gives another month.
      const bool known = month >= 1 && month <= 12;
      AppendField(out, known ? dtMonthNames[static_cast<std::size_t>(month - 1)] : std::string(), piece);
    } else if (token == "YY") {
      yearText.erase(0, 2);
      AppendField(out, yearText, piece);
    } else if (token == kYearToken) {
      AppendField(out, yearText, piece);
    }
  }
  return out;
}

std::int32_t DtNow() {
  const platform::ClockTime now = platform::ClockNow();
  return DtTimeOf(static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
                  static_cast<std::int16_t>(now.second), static_cast<std::int16_t>(now.hundredths));
}

std::int32_t DtToday() {
  const platform::ClockTime now = platform::ClockNow();
  DtDay& last = dtToday;
  if (!last.valid || now.day != last.date.day || now.month != last.date.month || now.year != last.date.year) {
    last.number = DtDayNumber(static_cast<std::int16_t>(now.day), static_cast<std::int16_t>(now.month),
                              static_cast<std::int16_t>(now.year));
    last.date = now;
    last.valid = true;
  }
  return last.number;
}

std::int32_t DtTimeOf(std::int16_t h, std::int16_t m, std::int16_t s, std::int16_t hs) {
  // Wide enough that no hour count of 16 bits overflows before the modulo.
  const std::int64_t t = ((std::int64_t{h} * 60 + m) * 60 + s) * 100 + hs;
  return static_cast<std::int32_t>(t % kDtDayHundredths);
}

void DtSplitTime(std::int32_t t, std::int16_t& h, std::int16_t& m, std::int16_t& s, std::int16_t& hs) {
  t %= kDtDayHundredths;
  if (t < 0) t += kDtDayHundredths;
  h = static_cast<std::int16_t>(t / 360'000);
  std::int32_t r = t % 360'000;
  m = static_cast<std::int16_t>(r / 6'000);
  r %= 6'000;
  s = static_cast<std::int16_t>(r / 100);
  hs = static_cast<std::int16_t>(r % 100);
}

// The day number arithmetic runs in floating point with the constants as
// written: double precision keeps it exact for the years 1 to 9999.
std::int32_t DtDayNumber(std::int16_t day, std::int16_t month, std::int16_t year) {
  const double v = year + (month - 2.85) / 12;
  const double e = std::trunc(367 * v) - std::trunc(v) - 0.75 * std::trunc(v) + day;
  return static_cast<std::int32_t>(std::trunc(std::trunc(e) - 1.5) + 1'721'102);
}

void DtSplitDayNumber(std::int32_t d, std::int16_t& day, std::int16_t& month, std::int16_t& year) {
  const double t = d - 1'721'104.0;
  const double a = std::trunc((t - 0.2) / 365.25);  // years since a 1 March
  const double b = t - std::trunc(a * 365.25);       // day within that year
  const double m0 = std::trunc((b - 0.5) / 30.6);    // month, March = 0
  day = static_cast<std::int16_t>(std::trunc(b - m0 * 30.6 + 0.5));
  // The year of a day number far outside the calendar keeps its low 16 bits.
  const auto years = static_cast<std::int32_t>(a);
  if (m0 > 9) {
    month = static_cast<std::int16_t>(m0 - 9);
    year = static_cast<std::int16_t>(years + 1);
  } else {
    month = static_cast<std::int16_t>(m0 + 3);
    year = static_cast<std::int16_t>(years);
  }
}

std::int16_t DtWeekday(std::int32_t d) {
  // Counted from below as well, so that no day number gives a weekday
  // outside 1..7.
  std::int64_t r = (std::int64_t{d} + 1) % 7;
  if (r < 0) r += 7;
  return static_cast<std::int16_t>(r + 1);
}

void DtSetWeekdayNames(const std::array<std::string, 7>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) dtWeekdayNames[i] = names[i].substr(0, kWeekdayNameMax);
  dtDateText.valid = false;
}

const std::array<std::string, 7>& DtWeekdayNames() { return dtWeekdayNames; }

const std::array<std::string, 12>& DtMonthNames() { return dtMonthNames; }

void DtSetMonthNames(const std::array<std::string, 12>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) dtMonthNames[i] = names[i].substr(0, kMonthNameMax);
  dtDateText.valid = false;
}

}  // namespace qz
