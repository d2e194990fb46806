/*
 * Checks the conversion of times and dates to numbers and back, and the texts made from them by a
 * format with "@" tokens. Times count hundredths of a second since midnight; dates are day numbers
 * that equal the Julian Day Number from 1 March 1900 to 28 February 2100. Expected values are
 * written out or come from the calendar of <chrono>. Formats, names and the clock are state
 * outside the calls: a test sets a format first and then asks for the text, and the fixture starts
 * each test from DtInit.
 */
#include "print/dt_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/host/sys/clock.h"

namespace qz {
namespace {

using namespace std::chrono;

// Julian Day Number of a Gregorian date, from the standard library's
// calendar: 1 January 1970 is JDN 2,440,588.
std::int32_t GregorianJdn(int y, unsigned m, unsigned d) {
  // sys_days counts days from 1 January 1970, so adding that day's number gives the result: 5
  // March 1990 is day 7,368, hence 2,447,956.
  const sys_days date{year{y} / month{m} / day{d}};
  return static_cast<std::int32_t>(date.time_since_epoch().count() + 2'440'588);
}

// Days of a month where every fourth year is a leap year.
int DaysInMonthEveryFourth(int m, int y) {
  // Unlike the Gregorian rule this gives 1900 and 2100 a 29 February, as the day numbers under
  // test do.
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && y % 4 == 0 ? 29 : kDays[m - 1];
}

// Takes int so that loop variables and table fields can be passed as they are; the values must fit
// into 16 bits.
std::int32_t Day(int d, int m, int y) {
  return DtDayNumber(static_cast<std::int16_t>(d), static_cast<std::int16_t>(m), static_cast<std::int16_t>(y));
}

// The largest hour that fits is 32,767, which is 1,365 days and 7 hours and so wraps to 2,520,000.
std::int32_t Time(int h, int m, int s, int hs) {
  return DtTimeOf(static_cast<std::int16_t>(h), static_cast<std::int16_t>(m), static_cast<std::int16_t>(s),
                  static_cast<std::int16_t>(hs));
}

// DtInit puts back the default formats and the German names, so no test depends on what an earlier
// one set. TearDown takes away a clock source that a test installed.
class DtTest : public ::testing::Test {
 protected:
  void SetUp() override { DtInit(); }
  void TearDown() override { platform::ClockSetSource(nullptr); }
};

TEST_F(DtTest, TimeOfAndSplitTimeAgree) {
  // 9 × 360,000 + 7 × 6,000 + 3 × 100 = 3,282,300.
  EXPECT_EQ(Time(9, 7, 3, 0), 3'282'300);
  std::int16_t h, m, s, hs;
  DtSplitTime(3'282'300, h, m, s, hs);
  EXPECT_EQ((std::array<int, 4>{h, m, s, hs}), (std::array<int, 4>{9, 7, 3, 0}));
  // One hundredth before midnight is the last one of the day before, not a negative part.
  DtSplitTime(-1, h, m, s, hs);
  EXPECT_EQ((std::array<int, 4>{h, m, s, hs}), (std::array<int, 4>{23, 59, 59, 99}));
  // A whole day and more wraps round to the time of day.
  EXPECT_EQ(Time(24, 0, 0, 0), 0);
  // 25 hours are 9,000,000; less the day's 8,640,000 that leaves 360,000, plus the one hundredth.
  EXPECT_EQ(Time(25, 0, 0, 1), 360'001);
  DtSplitTime(kDtDayHundredths + 6'001, h, m, s, hs);
  EXPECT_EQ((std::array<int, 4>{h, m, s, hs}), (std::array<int, 4>{0, 1, 0, 1}));
  // No 16-bit hour count overflows the 32-bit result.
  EXPECT_EQ(Time(32'767, 0, 0, 0), static_cast<std::int32_t>((32'767LL * 360'000) % kDtDayHundredths));
}

TEST_F(DtTest, SplitTimeUndoesTimeOfForEveryHundredthOfTheDay) {
  for (std::int32_t t = 0; t < kDtDayHundredths; ++t) {
    std::int16_t h, m, s, hs;
    DtSplitTime(t, h, m, s, hs);
    // The way back alone would not show a wrong split: 0:60:00 gives the same number as 1:00:00.
    // So the ranges are checked as well.
    ASSERT_TRUE(h < 24 && m < 60 && s < 60 && hs < 100) << t;
    ASSERT_EQ(DtTimeOf(h, m, s, hs), t) << t;
  }
}

TEST_F(DtTest, DayNumbersOfTheWorkedExamples) {
  EXPECT_EQ(Day(1, 1, 2000), 2'451'545);
  EXPECT_EQ(Day(1, 3, 1900), 2'415'080);
  EXPECT_EQ(Day(28, 2, 2100), 2'488'128);
  // 29 February 2100 exists in this arithmetic, so 1 March is one day on.
  EXPECT_EQ(Day(1, 3, 2100), 2'488'130);
  // The real calendar goes from 28 February 2100 straight to 1 March, so its number is one lower
  // and the agreement ends here.
  EXPECT_EQ(GregorianJdn(2100, 3, 1), 2'488'129);
  EXPECT_EQ(DtWeekday(2'451'545), 7);
}

TEST_F(DtTest, SplitDayNumberUndoesDayNumberForEveryDayOfTheYears1To9999) {
  // The day before 1 January of year 1, so that the first pass of the loop already has a
  // predecessor to compare with.
  std::int32_t previous = Day(31, 12, 0);
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonthEveryFourth(m, y); ++d) {
        const std::int32_t n = Day(d, m, y);
        // Numbers rising by exactly one leave no gap and give no two dates the same number, which
        // is what makes the split back unique.
        ASSERT_EQ(n, previous + 1) << d << "." << m << "." << y << ": the days are not numbered one after another";
        previous = n;
        std::int16_t dd, mm, yy;
        DtSplitDayNumber(n, dd, mm, yy);
        ASSERT_EQ((std::array<int, 3>{dd, mm, yy}), (std::array<int, 3>{d, m, y})) << "day number " << n;
      }
    }
  }
}

TEST_F(DtTest, DayNumberIsTheJulianDayNumberFrom1900To2100) {
  // Between these bounds the one leap year divisible by 100 is 2000, which both rules count; 1900
  // and 2100 differ only in their 29 February, outside the range.
  const sys_days first{year{1900} / March / 1};
  const sys_days last{year{2100} / February / 28};
  for (sys_days date = first; date <= last; date += days{1}) {
    const year_month_day ymd{date};
    const int y = static_cast<int>(ymd.year());
    const auto m = static_cast<unsigned>(ymd.month());
    const auto d = static_cast<unsigned>(ymd.day());
    const std::int32_t n = Day(static_cast<int>(d), static_cast<int>(m), y);
    ASSERT_EQ(n, GregorianJdn(y, m, d)) << d << "." << m << "." << y;
    // Sunday is weekday 1 here and 0 in the standard library.
    ASSERT_EQ(DtWeekday(n), static_cast<int>(weekday{date}.c_encoding()) + 1) << d << "." << m << "." << y;
  }
}

TEST_F(DtTest, WeekdayStaysInOneToSevenForEveryDayNumber) {
  // The ends of the range are here because adding to INT32_MAX would overflow, and the negative
  // numbers because the C++ remainder of a negative number is negative or zero.
  for (std::int32_t d : {INT32_MIN, INT32_MIN + 1, -8, -7, -2, -1, 0, 1, INT32_MAX - 1, INT32_MAX}) {
    const int w = DtWeekday(d);
    EXPECT_TRUE(w >= 1 && w <= 7) << d << " gives " << w;
  }
  // The week runs on below zero without a break: -1 is a Sunday, -2 the Saturday before it, and
  // seven days earlier the same pair comes again.
  EXPECT_EQ(DtWeekday(-1), 1);
  EXPECT_EQ(DtWeekday(-2), 7);
  EXPECT_EQ(DtWeekday(-8), 1);
  EXPECT_EQ(DtWeekday(-9), 7);
}

struct TimeCase {
  std::string format;
  int h, m, s, hs;
  std::string expected;
};

TEST_F(DtTest, FormatTimeByFormat) {
  // A token is the two characters after "@", and the text up to the next "@" belongs to it. An
  // unknown token drops that text too: "@XX:@MM" loses the colon, and "@@HH" is the token "@H"
  // with the text "H", so nothing is left. Four tokens count; in the fifth case the blank after
  // "@HS" still appears, the "@hH" behind it does not.
  const TimeCase cases[] = {
      {"@hH:@MM:@SS", 9, 7, 3, 0, " 9:07:03"},
      {"@hH:@MM:@SS", 14, 30, 0, 0, "14:30:00"},
      {"@HH.@MM Uhr", 9, 7, 3, 0, "09.07 Uhr"},
      {"@XX:@MM", 9, 7, 0, 0, "07"},
      {"@HH:@MM:@SS.@HS @hH", 9, 7, 3, 5, "09:07:03.05 "},
      {"Datum", 9, 7, 3, 0, "Datum"},
      {"", 9, 7, 3, 0, ""},
      {"Es ist @mM Minuten nach @hH", 9, 7, 3, 0, "Es ist  7 Minuten nach  9"},
      {"@sS,@hS s", 0, 0, 5, 7, " 5, 7 s"},
      // Zero padding stays for the rest of the call.
      {"@HH/@hH", 9, 0, 0, 0, "09/09"},
      {"@hH/@HH", 9, 0, 0, 0, " 9/09"},
      // Tokens are compared exactly.
      {"@hh:@MM", 9, 7, 0, 0, "07"},
      // An "@" at the end is an empty token; a single character a short one.
      {"Zeit @", 9, 7, 0, 0, "Zeit "},
      {"Zeit @H", 9, 7, 0, 0, "Zeit "},
      {"@@HH", 9, 7, 0, 0, ""},
      {"@HH@MM@SS@HS", 23, 59, 59, 99, "23595999"},
  };
  // The cases run one after another on the same state, so "@hH/@HH" right after "@HH/@hH" also
  // shows that the zero padding ends with the call.
  for (const auto& c : cases) {
    DtSetTimeFormat(c.format);
    EXPECT_EQ(DtFormatTime(Time(c.h, c.m, c.s, c.hs)), c.expected) << "format '" << c.format << "'";
  }
}

struct DateCase {
  std::string format;
  int d, m, y;
  std::string expected;
};

TEST_F(DtTest, FormatDateByFormat) {
  // Dates follow the same token rules but take five tokens. An unknown one again loses its text,
  // so "@XX." leaves no full stop.
  const DateCase cases[] = {
      {"@dD.@MM.@YYYY", 5, 3, 1990, " 5.03.1990"},
      {"@DN, @DD. @MN @YYYY", 5, 3, 1990, "Montag, 05. M\x84rz 1990"},
      {"@DD.@MM.@YY", 5, 3, 1990, "05.03.90"},
      {"@dD. @MN", 9, 5, 2024, " 9. May"},
      {"@DN @dD.@mM.", 1, 1, 2000, "Samstag  1. 1."},
      {"@MN @YYYY", 31, 12, 1999, "Dezember 1999"},
      // "YY" shortens the year for the rest of the call.
      {"@YY/@YYYY", 5, 3, 1990, "90/90"},
      {"@YYYY/@YY", 5, 3, 1990, "1990/90"},
      // Years below 1000 are written in 4 columns with leading blanks.
      {"[@YYYY] [@YY]", 1, 6, 999, "[ 999] [99]"},
      {"[@YYYY]", 1, 6, 5, "[   5]"},
      // "@YYY" is the token "YY" and the text "Y".
      {"@YYY.", 5, 3, 1990, "90Y."},
      {"@DN @XX.@DD", 5, 3, 1990, "Montag 05"},
      // The sixth token and everything after it are ignored.
      {"@DD@MM@YY@DD@MM@YYYY rest", 5, 3, 1990, "0503900503"},
      {"Datum", 5, 3, 1990, "Datum"},
      {"Am @", 5, 3, 1990, "Am "},
  };
  for (const auto& c : cases) {
    DtSetDateFormat(c.format);
    EXPECT_EQ(DtFormatDate(Day(c.d, c.m, c.y)), c.expected) << "format '" << c.format << "'";
  }
}

TEST_F(DtTest, LongFormatTextIsCutAt255Characters) {
  const std::string filler(200, 'x');
  // The month name has 4 bytes, so the full text would be 200 + 4 + 200 = 404; the cut leaves 51
  // characters of the second filler.
  DtSetDateFormat(filler + "@MN" + filler);
  const std::string text = DtFormatDate(Day(5, 3, 1990));
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text, (filler + "M\x84rz" + filler).substr(0, 255));
}

TEST_F(DtTest, NamesAreReplacedAndCut) {
  // Sunday comes first, to match weekday 1. Weekday names are cut to 10 characters, month names to
  // 12: "Saturday-l" and "September-lo".
  DtSetWeekdayNames({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday-long-name"});
  DtSetMonthNames({"January", "February", "March", "April", "May", "June", "July", "August", "September-long-name",
                   "October", "November", "December"});
  DtSetDateFormat("@DN|@MN");
  EXPECT_EQ(DtFormatDate(Day(5, 3, 1990)), "Monday|March");
  EXPECT_EQ(DtFormatDate(Day(1, 1, 2000)), "Saturday-l|January");
  EXPECT_EQ(DtFormatDate(Day(1, 9, 2001)), "Saturday-l|September-lo");
  // A fresh start brings the German names back.
  DtInit();
  // Set again because DtInit has put back the default format as well as the names.
  DtSetDateFormat("@DN|@MN");
  EXPECT_EQ(DtFormatDate(Day(5, 3, 1990)), "Montag|M\x84rz");
}

TEST_F(DtTest, DayNumbersFarOutsideTheCalendarStillFormat) {
  const std::set<std::string> weekdays = {"Sonntag", "Montag",  "Dienstag", "Mittwoch",
                                          "Donnerstag", "Freitag", "Samstag"};
  // For such numbers the weekday must still be one of the seven names. Of the other parts just the
  // length of the whole text is checked, not which date they show.
  for (std::int32_t d : {INT32_MIN, -1'000'000, -1, 0, 1'000'000, INT32_MAX}) {
    DtSetDateFormat("@DN");
    EXPECT_EQ(weekdays.count(DtFormatDate(d)), 1u) << d;
    DtSetDateFormat("@DN @MN @DD.@MM.@YYYY");
    EXPECT_LE(DtFormatDate(d).size(), 255u) << d;
  }
}

// The kept texts are the ones formatted afresh, through changes of the
// format text, the clock and the names.
TEST_F(DtTest, KeptTextsFollowTheFormatTheClockAndTheNames) {
  // The order of the rows matters: each is asked for while the text of the row before may still be
  // kept. Some change just the hundredths, which matter only if the format has "@HS"; one adds a
  // whole day, which gives the same second; one adds just a blank to the format.
  const struct {
    const char* format;
    std::int32_t t;
    const char* expected;
  } times[] = {
      {"@HH:@MM", Time(9, 7, 3, 0), "09:07"},
      {"@HH:@MM", Time(9, 7, 3, 50), "09:07"},
      {"@HH:@MM:@SS,@HS", Time(9, 7, 3, 50), "09:07:03,50"},
      {"@HH:@MM:@SS,@HS", Time(9, 7, 3, 51), "09:07:03,51"},
      {"@HH:@MM:@SS", Time(9, 7, 3, 51), "09:07:03"},
      {"@HH:@MM:@SS", Time(9, 7, 4, 0), "09:07:04"},
      {"@HH:@MM:@SS", kDtDayHundredths + Time(9, 7, 4, 99), "09:07:04"},
      {"@HH:@MM:@SS", Time(9, 7, 3, 99), "09:07:03"},
      {"@hH:@MM:@SS", Time(9, 7, 3, 99), " 9:07:03"},
      {"@hH:@MM:@SS ", Time(9, 7, 3, 99), " 9:07:03 "},
      {"@hH", Time(23, 59, 59, 99), "23"},
      {"@hH", Time(0, 0, 0, 0), " 0"},
      {"@hH", -1, "23"},
  };
  // DtTimeText may return a kept text, DtFormatTime formats afresh; both must give the expected
  // one.
  for (const auto& c : times) {
    DtSetTimeFormat(c.format);
    EXPECT_EQ(DtTimeText(c.t), c.expected) << c.format << " at " << c.t;
    EXPECT_EQ(DtFormatTime(c.t), c.expected) << c.format << " at " << c.t;
  }
  // The first two rows are equal, so the second asks again with nothing changed; after that either
  // the day or the format changes.
  const struct {
    const char* format;
    std::int32_t d;
    const char* expected;
  } dates[] = {
      {"@dD.@MM.@YYYY", Day(5, 3, 1990), " 5.03.1990"},
      {"@dD.@MM.@YYYY", Day(5, 3, 1990), " 5.03.1990"},
      {"@dD.@MM.@YYYY", Day(6, 3, 1990), " 6.03.1990"},
      {"@DD.@MM.@YYYY", Day(6, 3, 1990), "06.03.1990"},
      {"@DN", Day(6, 3, 1990), "Dienstag"},
      {"@DN", Day(5, 3, 1990), "Montag"},
  };
  for (const auto& c : dates) {
    DtSetDateFormat(c.format);
    EXPECT_EQ(DtDateText(c.d), c.expected) << c.format << " on " << c.d;
    EXPECT_EQ(DtFormatDate(c.d), c.expected) << c.format << " on " << c.d;
  }
  // Format and day are still those of the last row, whose text was "Montag". Just the names
  // change, so a text kept past this call would show up here.
  DtSetWeekdayNames({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
  EXPECT_EQ(DtDateText(Day(5, 3, 1990)), "Monday");
  DtSetDateFormat("@MN");
  EXPECT_EQ(DtDateText(Day(5, 3, 1990)), "M\x84rz");
  // Again the names are the single change since the last request, this time those of the months.
  DtSetMonthNames({"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                   "November", "December"});
  EXPECT_EQ(DtDateText(Day(5, 3, 1990)), "March");
  // A fresh start brings back the default formats with the German names.
  DtInit();
  EXPECT_EQ(DtDateText(Day(5, 3, 1990)), " 5.03.1990");
  EXPECT_EQ(DtTimeText(Time(9, 7, 3, 0)), " 9:07:03");
}

TEST_F(DtTest, NowAndTodayComeFromThePlatformClock) {
  const platform::ClockTime fixed{
      .year = 1990, .month = 3, .day = 5, .hour = 9, .minute = 7, .second = 3, .hundredths = 47};
  // The clock is handed over by unique_ptr and stays in force until TearDown replaces it.
  platform::ClockSetSource(std::make_unique<platform::FixedClock>(fixed));
  // 3,282,300 for 9:07:03 plus the 47 hundredths.
  EXPECT_EQ(DtNow(), 3'282'347);
  EXPECT_EQ(DtToday(), GregorianJdn(1990, 3, 5));
  DtSetTimeFormat("@HH:@MM:@SS,@HS");
  EXPECT_EQ(DtFormatTime(DtNow()), "09:07:03,47");
  // No date format is set in this test, so this is the default one from DtInit.
  EXPECT_EQ(DtFormatDate(DtToday()), " 5.03.1990");
}

}  // namespace
}  // namespace qz
