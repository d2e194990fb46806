// Text files for the start-up texts tests.
#pragma once

#include <map>
#include <string>

namespace qz::test {

// A text file of `count` lines "Text n" with CR LF, some lines replaced
// (code page 437).
inline std::string TextFile(int count, const std::map<int, std::string>& lines = {}) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    const auto it = lines.find(n);
    out += (it != lines.end() ? it->second : "Text " + std::to_string(n)) + "\r\n";
  }
  return out;
}

}  // namespace qz::test
