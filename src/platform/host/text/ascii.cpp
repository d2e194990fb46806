/*
 * Upper-cases and tests strings byte by byte, whatever the locale.
 */
#include "platform/host/text/ascii.h"

#include <algorithm>

namespace qz::platform {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

bool IsAscii(std::string_view s) {
  // Without the cast, a signed char of 0x84 would be negative and pass.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace qz::platform
