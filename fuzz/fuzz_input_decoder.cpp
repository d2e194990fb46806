// Terminal input: any bytes, cut into reads at places the input chooses,
// decode without fault, read as UTF-8 or as an 8-bit set; after the Esc timeout nothing stays pending, and
// every key is a BIOS pair the keyboard can hold.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the length of the reads.
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // Characters beyond ASCII as UTF-8, and as an 8-bit set's bytes (one
  // that has a character for every other byte).
  qz::platform::EightBitKeys eightBit{};
  for (std::size_t b = 0; b < eightBit.size(); b += 2) eightBit[b] = static_cast<unsigned char>(0x80 + b);
  const qz::platform::EightBitKeys* const sets[] = {nullptr, &eightBit};
  for (const qz::platform::EightBitKeys* keys : sets) {
    qz::platform::InputDecoder split(keys);
    std::vector<qz::platform::InputEvent> a;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) split.Feed(bytes.substr(i, chunk), a);
    split.Expire(a);
    if (split.Pending()) __builtin_trap();
    for (const auto& e : a) {
      if (e.kind == qz::platform::InputEvent::kKey && e.ch == 0 && e.sc == 0) __builtin_trap();
    }
  }
  return 0;
}
