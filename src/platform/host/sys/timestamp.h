// Time stamps: the host's to the nanosecond, and the DOS packed date and
// time that a directory entry keeps.
#pragma once

#include <time.h>

#include <cstdint>
#include <ctime>

namespace qz::platform {

inline constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// A host time stamp in nanoseconds since the epoch.
inline std::int64_t Ns(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec; }

// The DOS date of calendar time `t`: years since 1980 in bits 9-15, the
// month in bits 5-8, the day in bits 0-4; 0 (no date) before 1980.
inline std::uint16_t DosDate(const std::tm& t) {
  if (t.tm_year < 80) return 0;
  return static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// The DOS time of `t`: hours in bits 11-15, minutes in bits 5-10, seconds
// halved in bits 0-4.
inline std::uint16_t DosTime(const std::tm& t) {
  return static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

}  // namespace qz::platform
