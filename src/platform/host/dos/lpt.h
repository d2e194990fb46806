// The parallel printer ports of the PC and their DOS names: LPT1, LPT2 and
// LPT3 are ports 0, 1 and 2, as the BIOS numbers them.
#pragma once

#include <array>
#include <string_view>

namespace qz::platform {

inline constexpr int kPrinterPorts = 3;
inline constexpr std::array<std::string_view, kPrinterPorts> kLptNames = {"LPT1", "LPT2", "LPT3"};

// The port a name spells exactly ("LPT2" is 1), or -1 for any other name.
constexpr int LptPort(std::string_view name) {
  for (int port = 0; port < kPrinterPorts; ++port) {
    if (name == kLptNames[static_cast<std::size_t>(port)]) return port;
  }
  return -1;
}

}  // namespace qz::platform
