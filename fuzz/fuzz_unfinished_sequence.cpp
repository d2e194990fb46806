// Terminal input that begins with ESC [ and holds no final byte: however
// long it is and however the reads cut it, it types no printable key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/input_decoder.h"

namespace {

// Parameter and intermediate bytes (0x20-0x3F), without '$', which ends
// a sequence for rxvt's sake.
char InsideByte(std::uint8_t b) {
  static const std::string kInside = [] {
    std::string s;
    for (char c = 0x20; c <= 0x3F; ++c) {
      if (c != '$') s += c;
    }
    return s;
  }();
  return kInside[b % kInside.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the length of the reads.
  const std::size_t chunk = 1 + data[0] % 97;
  std::string bytes = "\x1B[";
  for (std::size_t i = 1; i < size; ++i) bytes += InsideByte(data[i]);
  qz::platform::InputDecoder decoder;
  std::vector<qz::platform::InputEvent> events;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) decoder.Feed(std::string_view(bytes).substr(i, chunk), events);
  decoder.Expire(events);
  for (const auto& e : events) {
    if (e.kind == qz::platform::InputEvent::kKey && e.ch >= 0x20) __builtin_trap();
  }
  if (decoder.Pending()) __builtin_trap();
  return 0;
}
