// The terminal's character set, as the locale names it: how each code
// page 437 character is sent to the terminal and how the bytes of typed
// characters are read. UTF-8 sends every glyph; an 8-bit set (ISO-8859-1,
// ISO-8859-15, KOI8-R ...) sends each glyph it has as its own byte and the
// line and box characters through the terminal's line-drawing set where
// its terminfo entry names one (else "+ - |"); any other set is ASCII.
// Every character stays one cell wide: what a set lacks becomes one ASCII
// character that looks like it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qz::platform {

// The line-drawing set of a terminfo entry: `acsc` pairs (the VT100 name
// of a line character, then the byte that shows it), and the strings that
// enter it, leave it and make it ready once. Empty where the entry has none.
struct LineDrawing {
  std::string acsc;
  std::string enter;  // smacs
  std::string exit;   // rmacs
  std::string enable;  // enacs
};

enum class CharsetKind : unsigned char { kUtf8, kEightBit, kAscii };

class TerminalCharset {
 public:
  // UTF-8.
  TerminalCharset();
  // The set named `codeset` (as nl_langinfo(CODESET) gives it) with the
  // terminal's line-drawing set `lines`.
  static TerminalCharset ForCodeset(std::string_view codeset, const LineDrawing& lines);

  CharsetKind Kind() const { return kind_; }
  // Appends the bytes that show code page 437 character `c`; `inLines`
  // is whether the terminal is in its line-drawing set (kept up to date).
  void Append(std::string& out, unsigned char c, bool& inLines) const;
  // Code page 437 text, ending outside the line-drawing set.
  std::string Text(std::string_view cp437) const;
  // UTF-8 text, ending outside the line-drawing set: ASCII and the control
  // characters (line ends, tabs) as they are, every character code page
  // 437 has as Append shows it, any other as its own byte of an 8-bit set
  // or else "?"; so are bytes that are not UTF-8. In UTF-8 the text itself.
  std::string FromUtf8(std::string_view utf8) const;
  // What leaves the line-drawing set (empty without one).
  const std::string& LeaveLineDrawing() const { return lines_.exit; }
  const std::string& EnableLineDrawing() const { return lines_.enable; }
  // For the input decoder: the code page 437 character typed as byte
  // 0x80 + i of an 8-bit set, 0 when the set has no such character or code
  // page 437 lacks it.
  const std::array<unsigned char, 128>& InputTable() const { return input_; }

 private:
  struct Glyph {
    std::array<char, 4> bytes{};
    unsigned char length = 0;
    bool inLines = false;  // sent in the line-drawing set
  };
  CharsetKind kind_ = CharsetKind::kUtf8;
  std::string codeset_;  // the name iconv knows it by (not for UTF-8)
  std::array<Glyph, 256> glyphs_{};
  std::array<unsigned char, 128> input_{};
  LineDrawing lines_;
};

// The character set the locale of the environment names for LC_CTYPE
// (LC_ALL, LC_CTYPE, LANG): nl_langinfo(CODESET) of that locale (the
// program's own locale is put back after the question), or, where
// it is not installed, the set its name gives ("de_DE.UTF-8" UTF-8);
// "ANSI_X3.4-1968" (ASCII) for the C locale or none.
std::string LocaleCodeset();

// The set part of a locale name ("de_DE.ISO-8859-15@euro" gives
// "ISO-8859-15"); "ANSI_X3.4-1968" when the name has none.
std::string CodesetOfLocaleName(std::string_view name);

}  // namespace qz::platform
