/*
 * Converts between code page 437 bytes and Unicode text held as UTF-8. One glyph table, indexed by
 * the byte, serves the forward direction; the reverse searches a sorted list made from it at first
 * use. The conversions from host text step through it with DecodeUtf8, one character at a time,
 * and differ in how they treat invalid bytes and characters the code page lacks: show a glyph,
 * keep the byte, put a substitute or give up.
 */
#include "platform/host/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/host/text/ascii.h"

namespace qz::platform {
namespace {

// Glyphs of code page 437 as the IBM PC's character generator draws them.
constexpr std::array<char16_t, 256> kGlyphs = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Unicode to byte, sorted by code point, built once from the glyph table.
// The graphics of the control range are left out: a host text that holds
// them means the glyph, but in names and arguments they are too rare to
// matter, and a U+2022 must not become a tab-like control byte.
struct ReverseTable {
  // Only the first `count` entries, 223 of them, are filled. The zeroed rest must stay out of the
  // sort and the search, as it would break the order.
  std::array<std::pair<char32_t, unsigned char>, 256> entries{};
  std::size_t count = 0;
  ReverseTable() {
    for (int b = 0x20; b < 0x100; ++b) {
      // The glyph here is U+2302, left out like the control graphics, so that it does not turn
      // into a DEL byte.
      if (b == 0x7F) continue;
      entries[count++] = {kGlyphs[b], static_cast<unsigned char>(b)};
    }
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count));
  }
};

const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}


}  // namespace

char32_t Cp437Glyph(unsigned char c) { return kGlyphs[c]; }

// Decodes the character at the start of `s`, which must not be empty. A sequence that breaks at
// byte i reports the length i, the bytes before the one that does not fit; one that runs out of
// input is incomplete rather than invalid.
Utf8Char DecodeUtf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {Utf8Char::kValid, 1, b0};
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to invalid, as do
  // stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return {Utf8Char::kInvalid, 1, 0};
  }
  // The mask leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for n = 2, 3 or 4. For E2 82 AC,
  // cp goes from 0x02 to 0x82 to 0x20AC.
  char32_t cp = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return {Utf8Char::kIncomplete, i, 0};
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return {Utf8Char::kInvalid, i, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8Char::kValid, n, cp};
}

std::optional<unsigned char> Cp437FromUnicode(char32_t cp) {
  // Control codes and printable ASCII are themselves in code page 437.
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  const auto& t = Reverse();
  const auto* begin = t.entries.data();
  const auto* end = begin + t.count;
  // Pairs compare by code point first, and 0 is the lowest byte, so the search lands on the entry
  // for `cp` if there is one.
  const auto* it = std::lower_bound(begin, end, std::pair<char32_t, unsigned char>{cp, 0});
  if (it != end && it->first == cp) return it->second;
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2502 becomes E2 94 82: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast keeps bytes from 0x80 up from being negative indexes. Control bytes become graphics
  // too: a line feed gives U+25D9, not a new line.
  for (char ch : text) AppendUtf8(out, kGlyphs[static_cast<unsigned char>(ch)]);
  return out;
}

// Keeps valid host text but lets no control code through to act on the terminal: an ESC comes out
// as the arrow U+2190.
std::string HostTextToTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = DecodeUtf8(text.substr(i));
    if (u.status != Utf8Char::kValid) {
      // Only one byte is taken as code page 437 and decoding starts again at the next, so a valid
      // character after a broken one survives.
      AppendUtf8(out, kGlyphs[static_cast<unsigned char>(text[i++])]);
      continue;
    }
    if (u.cp < 0x20 || u.cp == 0x7F) {
      AppendUtf8(out, kGlyphs[u.cp]);
    } else if (u.cp >= 0x80 && u.cp < 0xA0) {
      // The table is indexed by code page bytes, not code points, so it has no glyph for these
      // control codes.
      AppendUtf8(out, U'\uFFFD');
    } else {
      out.append(text.substr(i, u.length));
    }
    i += u.length;
  }
  return out;
}

// Each step adds one byte for at least one read, so the result is never longer than `text`.
// Invalid bytes pass unchanged; `missing` stands only for valid characters without a byte.
std::string Utf8ToCp437(std::string_view text, char missing) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = DecodeUtf8(text.substr(i));
    if (u.status != Utf8Char::kValid) {
      out += text[i++];
      continue;
    }
    i += u.length;
    if (auto b = Cp437FromUnicode(u.cp)) {
      out += static_cast<char>(*b);
    } else {
      out += missing;
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp437Exact(std::string_view text) {
  // ASCII, as most names are, is itself in code page 437.
  if (IsAscii(text)) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char u = DecodeUtf8(text.substr(i));
    // Unlike Utf8ToCp437, one invalid sequence or unmapped character voids the whole result, so no
    // two different characters end up as the same byte.
    if (u.status != Utf8Char::kValid) return std::nullopt;
    i += u.length;
    auto b = Cp437FromUnicode(u.cp);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

// Differs from Cp437ToUtf8 below 0x80, where 0x07 stays a byte instead of becoming U+2022.
// Utf8ToCp437Exact therefore turns the result back into the same name.
std::string Cp437NameToHost(std::string_view name) {
  // Control bytes stay themselves: the host name holds the same bytes.
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, kGlyphs[c]);
    }
  }
  return out;
}

}  // namespace qz::platform
