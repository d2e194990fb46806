/*
 * Checks how seconds since 1970 plus nanoseconds become local calendar time, both by the single
 * call LocalClockTime and by a LocalTimeBySecond kept over several calls, and how the source
 * behind ClockNow is swapped. TimeZone fixes the zone so that the expected texts do not depend on
 * the host's, and Show makes a ClockTime one comparable string. Zone and clock source belong to
 * the whole process, so each is put back.
 */
#include "platform/host/sys/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace qz::platform {
namespace {

using namespace std::chrono;

// Sets the host's time zone for one test and restores it after.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // Copied before setenv, which may invalidate the string getenv points to.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string saved_;
};

long long EpochSeconds(sys_seconds t) { return t.time_since_epoch().count(); }

std::string Show(const ClockTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths);
  return buf;
}

TEST(Clock, HostTimeIsShownInLocalTimeWithHundredths) {
  // Central European time without the zone files: one hour ahead in
  // winter, two in summer.
  TimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const sys_seconds winter = sys_days{year{1990} / March / 5} + hours{8} + minutes{7} + seconds{3};
  // Hundredths are cut off, not rounded: 479'999'999 ns / 10'000'000 is 47.
  EXPECT_EQ(Show(LocalClockTime(EpochSeconds(winter), 479'999'999)), "1990-03-05 09:07:03.47");
  const sys_seconds summer = sys_days{year{2024} / July / 31} + hours{22} + minutes{59} + seconds{59};
  // 22:59:59 UTC plus two hours crosses into the next day and month, and .999999999 stays .99
  // without carrying into the next second.
  EXPECT_EQ(Show(LocalClockTime(EpochSeconds(summer), 999'999'999)), "2024-08-01 00:59:59.99");
  EXPECT_EQ(Show(LocalClockTime(0, 0)), "1970-01-01 01:00:00.00");
}

TEST(Clock, LocalTimeBySecondFollowsEverySecondAskedFor) {
  TimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const long long beforeMidnight = EpochSeconds(sys_days{year{1990} / March / 5} + hours{22} + minutes{59} + seconds{59});
  // 31 March 2024, 00:59:59 UTC: the last second of winter time.
  const long long beforeSummer = EpochSeconds(sys_days{year{2024} / March / 31} + minutes{59} + seconds{59});
  // The order counts: the same second with another fraction, the next second over midnight, a step
  // back, then the jump from 01:59:59 to 03:00:00 as summer time starts.
  const struct {
    long long seconds;
    long nanoseconds;
    const char* expected;
  } calls[] = {
      {beforeMidnight, 10'000'000, "1990-03-05 23:59:59.01"},
      {beforeMidnight, 989'999'999, "1990-03-05 23:59:59.98"},
      {beforeMidnight + 1, 0, "1990-03-06 00:00:00.00"},
      {beforeMidnight, 500'000'000, "1990-03-05 23:59:59.50"},
      {beforeSummer, 990'000'000, "2024-03-31 01:59:59.99"},
      {beforeSummer + 1, 0, "2024-03-31 03:00:00.00"},
      // A time the calendar cannot show, twice, then one it can again.
      {LLONG_MAX, 470'000'000, "1980-01-01 00:00:00.00"},
      {LLONG_MAX, 0, "1980-01-01 00:00:00.00"},
      {beforeSummer + 1, 120'000'000, "2024-03-31 03:00:00.12"},
  };
  // One object for all calls, so a value wrongly kept from an earlier second would show.
  LocalTimeBySecond local;
  for (const auto& c : calls) {
    const std::string shown = Show(local.At(c.seconds, c.nanoseconds));
    EXPECT_EQ(shown, c.expected) << c.seconds << " s " << c.nanoseconds << " ns";
    EXPECT_EQ(shown, Show(LocalClockTime(c.seconds, c.nanoseconds)));
  }
}

TEST(Clock, FixedClockReplacesTheHostClockUntilReset) {
  const ClockTime fixed{.year = 2000, .month = 2, .day = 29, .hour = 23, .minute = 59, .second = 58, .hundredths = 12};
  ClockSetSource(std::make_unique<FixedClock>(fixed));
  EXPECT_EQ(Show(ClockNow()), "2000-02-29 23:59:58.12");
  ClockSetSource(nullptr);
  // The host clock again: today's date, not the fixed one.
  const ClockTime now = ClockNow();
  // Tells the two sources apart by the year, 2000 being the fixed one; the host's clock must be
  // set to 2020 or later.
  EXPECT_GE(now.year, 2020) << Show(now);
  EXPECT_TRUE(now.hundredths >= 0 && now.hundredths <= 99) << Show(now);
}

}  // namespace
}  // namespace qz::platform
