// Code page 437, the character set of every file and every string of the
// programs, and its conversion to and from the UTF-8 of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::platform {

// The Unicode glyph the PC screen shows for a byte, the graphics of
// 0x01-0x1F and 0x7F included; 0x00 shows as a blank.
char32_t Cp437Glyph(unsigned char c);

// The byte whose glyph is `cp`, or nothing when code page 437 lacks it.
// Control characters 0x00-0x1F and 0x7F map to themselves.
std::optional<unsigned char> Cp437FromUnicode(char32_t cp);

// Text for a line-oriented output (a terminal, a log): every byte becomes
// the glyph the PC screen shows for it, the control bytes 0x01-0x1F and
// 0x7F too (ESC as "←", BEL as "•"; 0x00 a blank), so that no byte of a
// name or a file acts on the terminal. The writer adds its own line ends.
std::string Cp437ToUtf8(std::string_view text);

// Host text (a path, a command, a setting's value) for the terminal, just
// as safe: valid UTF-8 stays, but for the controls: C0 and DEL show as the
// code page's glyphs, C1 (U+0080-U+009F) as U+FFFD; a byte that is not
// valid UTF-8 shows as its code page 437 glyph.
std::string HostTextToTerminal(std::string_view text);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// The UTF-8 sequence at the front of `s` (not empty). Overlong forms,
// surrogates and code points past U+10FFFF are invalid.
struct Utf8Char {
  enum Status { kValid, kInvalid, kIncomplete };
  Status status;
  // kValid: the bytes of the sequence. kInvalid: the bytes before the one
  // that broke it (at least 1). kIncomplete: all of `s`, a valid start
  // that needs more bytes.
  std::size_t length;
  char32_t cp;  // kValid only
};
Utf8Char DecodeUtf8(std::string_view s);

// Host text (command-line arguments, file names) to code page 437. Bytes
// that are not valid UTF-8 are taken as code page 437 already; characters
// that code page 437 lacks become `missing`.
std::string Utf8ToCp437(std::string_view text, char missing = '_');

// Like Utf8ToCp437, but fails instead of replacing: for names that must
// convert back to the same host bytes.
std::optional<std::string> Utf8ToCp437Exact(std::string_view text);

// A file name of the DOS side as host bytes (UTF-8).
std::string Cp437NameToHost(std::string_view name);

}  // namespace qz::platform
