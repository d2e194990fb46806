#include "platform/host/text/ascii.h"

namespace qz::platform {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

}  // namespace qz::platform
