#include "platform/host/sys/clock.h"

#include <time.h>

#include <utility>

#include "platform/host/sys/sys_io.h"

namespace qz::platform {
namespace {

constexpr long kNanosPerHundredth = 10'000'000;

class HostClock : public ClockSource {
 public:
  ClockTime Now() override {
    timespec ts{};
    Sys().clock_gettime(CLOCK_REALTIME, &ts);
    return local_.At(static_cast<long long>(ts.tv_sec), ts.tv_nsec);
  }

 private:
  LocalTimeBySecond local_;
};

// The calendar fields of host second `seconds`, the hundredths left as
// they are; false when the host calendar cannot show it.
bool LocalSecond(long long seconds, ClockTime& out) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  if (::localtime_r(&t, &local) == nullptr) return false;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  // A leap second shows as the last second of its minute, as a PC clock has no 60.
  out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return true;
}

int Hundredths(long nanoseconds) {
  const long hundredths = nanoseconds / kNanosPerHundredth;
  return hundredths < 0 || hundredths > 99 ? 0 : static_cast<int>(hundredths);
}

std::unique_ptr<ClockSource>& Source() {
  static std::unique_ptr<ClockSource> source;
  if (!source) source = std::make_unique<HostClock>();
  return source;
}

}  // namespace

ClockTime LocalClockTime(long long seconds, long nanoseconds) {
  ClockTime out;
  // A time the host calendar cannot show reads as the clock's first day.
  if (LocalSecond(seconds, out)) out.hundredths = Hundredths(nanoseconds);
  return out;
}

ClockTime LocalTimeBySecond::At(long long seconds, long nanoseconds) {
  if (!valid_ || seconds != seconds_) {
    second_ = ClockTime{};
    shown_ = LocalSecond(seconds, second_);
    seconds_ = seconds;
    valid_ = true;
  }
  ClockTime out = second_;
  if (shown_) out.hundredths = Hundredths(nanoseconds);
  return out;
}

ClockTime ClockNow() { return Source()->Now(); }

void ClockSetSource(std::unique_ptr<ClockSource> source) { Source() = std::move(source); }

}  // namespace qz::platform
