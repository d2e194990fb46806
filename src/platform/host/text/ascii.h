// Upper case as the DOS side has it: the ASCII letters a..z only; every
// other byte (the umlauts of code page 437 too) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace qz::platform {

constexpr char UpperAsciiChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view s);

// Whether every byte of `s` is ASCII (below 0x80).
bool IsAscii(std::string_view s);

}  // namespace qz::platform
