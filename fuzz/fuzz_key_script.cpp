// Key script files: the header and every record read as the keyboard
// unit reads them, to the end of any input, without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::KeyScriptReader r(std::string(reinterpret_cast<const char*>(data), size));
  const std::string header = r.AtEnd() ? std::string() : r.ReadLine();
  if (header.size() > qz::KeyScriptReader::kMaxLine) __builtin_trap();
  qz::ParseKeyScriptHeader(header);
  // Each failed read passes over at least one byte, so this ends.
  for (std::size_t guard = 0; !r.AtEnd(); ++guard) {
    if (guard > size + 1) __builtin_trap();
    std::uint16_t c, s, d;
    if (r.ReadInt(c) && r.ReadInt(s) && r.ReadInt(d)) r.SkipLine();
  }
  return 0;
}
