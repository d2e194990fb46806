// The PC's clock and calendar: the current local date and time to the
// hundredth of a second. The host clock is the real back end; tests put a
// fixed clock in its place.
#pragma once

#include <memory>

namespace qz::platform {

struct ClockTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0..99
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual ClockTime Now() = 0;
};

// A clock that stands still at the time it is given.
class FixedClock : public ClockSource {
 public:
  explicit FixedClock(const ClockTime& time) : time_(time) {}
  ClockTime Now() override { return time_; }

 private:
  ClockTime time_;
};

// The current local date and time from the clock in use.
ClockTime ClockNow();

// Replaces the clock (tests); nullptr goes back to the host clock.
void ClockSetSource(std::unique_ptr<ClockSource> source);

// The local calendar time of host time `seconds` + `nanoseconds` since the
// epoch, as the host clock reports it (exposed for tests).
ClockTime LocalClockTime(long long seconds, long nanoseconds);

// LocalClockTime with the host's conversion done once for each second:
// the calendar fields of the last second asked for are kept, the
// hundredths come from each call.
class LocalTimeBySecond {
 public:
  ClockTime At(long long seconds, long nanoseconds);

 private:
  bool valid_ = false;
  long long seconds_ = 0;
  bool shown_ = false;
  ClockTime second_;
};

}  // namespace qz::platform
