#include "platform/host/clock.h"

#include <time.h>

#include <utility>

namespace qz::platform {
namespace {

constexpr long kNanosPerHundredth = 10'000'000;

class HostClock : public ClockSource {
 public:
  ClockTime Now() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return LocalClockTime(static_cast<long long>(ts.tv_sec), ts.tv_nsec);
  }
};

std::unique_ptr<ClockSource>& Source() {
  static std::unique_ptr<ClockSource> source;
  if (!source) source = std::make_unique<HostClock>();
  return source;
}

}  // namespace

ClockTime LocalClockTime(long long seconds, long nanoseconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  ClockTime out;
  // A time the host calendar cannot show reads as the clock's first day.
  if (::localtime_r(&t, &local) == nullptr) return out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  // A leap second shows as the last second of its minute, as a PC clock has no 60.
  out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  out.hundredths = static_cast<int>(nanoseconds / kNanosPerHundredth);
  if (out.hundredths < 0 || out.hundredths > 99) out.hundredths = 0;
  return out;
}

ClockTime ClockNow() { return Source()->Now(); }

void ClockSetSource(std::unique_ptr<ClockSource> source) { Source() = std::move(source); }

}  // namespace qz::platform
