// A line of plain output: any bytes (host text, mostly UTF-8) converted to
// ISO-8859-1, ISO-8859-15 and ASCII without fault; what comes out is the
// set's text only (no C1 control, in ASCII nothing beyond it) and never
// longer than the input: one byte for each character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/text/terminal_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qz::platform::TerminalCharset;
  static const TerminalCharset sets[] = {TerminalCharset::ForCodeset("ISO-8859-1", {}),
                                         TerminalCharset::ForCodeset("ISO-8859-15", {}),
                                         TerminalCharset::ForCodeset("ANSI_X3.4-1968", {})};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const TerminalCharset& set : sets) {
    const std::string out = set.FromUtf8(text);
    if (out.size() > text.size()) __builtin_trap();
    for (char c : out) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x80 && b < 0xA0) __builtin_trap();
      if (b >= 0x80 && set.Kind() == qz::platform::CharsetKind::kAscii) __builtin_trap();
    }
  }
  return 0;
}
