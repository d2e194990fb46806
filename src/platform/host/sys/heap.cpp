/*
 * Keeps the books of the emulated heap: no memory is handed out here, only a count that HeapTake
 * raises and HeapGive lowers against a limit. State asks the limit source once, at first use, so a
 * source named later has no effect.
 */
#include "platform/host/sys/heap.h"

#include <optional>

namespace qz::platform {
namespace {

std::optional<std::int64_t> (*gLimitSource)() = nullptr;

struct HeapState {
  bool initialised = false;
  std::int64_t limit = kUnlimitedHeap;  // negative: unlimited
  bool unlimited = true;
  std::int64_t used = 0;
};

HeapState& State() {
  static HeapState s;
  if (!s.initialised) {
    s.initialised = true;
    const std::optional<std::int64_t> limit = gLimitSource != nullptr ? gLimitSource() : std::nullopt;
    s.unlimited = !limit.has_value();
    s.limit = limit.value_or(kUnlimitedHeap);
  }
  return s;
}

}  // namespace

std::int64_t HeapMaxAvail() {
  const HeapState& s = State();
  if (s.unlimited) return kUnlimitedHeap;
  return s.limit > s.used ? s.limit - s.used : 0;
}

std::int64_t HeapMemAvail() { return HeapMaxAvail(); }

bool HeapTake(std::size_t n) {
  HeapState& s = State();
  // Compared with what is left, as adding to the count could overflow: with 900 of 1000 used, 100
  // fits and 101 does not.
  if (!s.unlimited && static_cast<std::int64_t>(n) > s.limit - s.used) return false;
  s.used += static_cast<std::int64_t>(n);
  return true;
}

void HeapGive(std::size_t n) {
  HeapState& s = State();
  s.used -= static_cast<std::int64_t>(n);
  // A block taken before HeapReset may come back after it.
  if (s.used < 0) s.used = 0;
}

void SetHeapLimitSource(std::optional<std::int64_t> (*limit)()) { gLimitSource = limit; }

void HeapReset(std::int64_t limit) {
  HeapState& s = State();
  s.unlimited = limit < 0;
  s.limit = s.unlimited ? kUnlimitedHeap : limit;
  s.used = 0;
}

}  // namespace qz::platform
