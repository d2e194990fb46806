#include "platform/host/text/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/text/ascii.h"

namespace qz::platform {
namespace {

std::string Escaped(std::string_view bytes) {
  std::string out;
  char buf[8];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  }
  return out;
}

TEST(Cp437, Utf8SequencesAtTheirBoundaries) {
  struct Case {
    std::string_view bytes;
    Utf8Char::Status status;
    std::size_t length;
    char32_t cp;
  };
  const Case cases[] = {
      {"A", Utf8Char::kValid, 1, U'A'},
      {"\xC2\x80", Utf8Char::kValid, 2, 0x80},             // smallest two-byte form
      {"\xDF\xBF", Utf8Char::kValid, 2, 0x7FF},
      {"\xE0\xA0\x80", Utf8Char::kValid, 3, 0x800},         // smallest three-byte form
      {"\xEF\xBF\xBF", Utf8Char::kValid, 3, 0xFFFF},
      {"\xF0\x90\x80\x80", Utf8Char::kValid, 4, 0x10000},  // smallest four-byte form
      {"\xF4\x8F\xBF\xBF", Utf8Char::kValid, 4, 0x10FFFF},
      {"\xC3\xA4xyz", Utf8Char::kValid, 2, 0xE4},            // what follows is not taken
      {"\x80", Utf8Char::kInvalid, 1, 0},                    // a continuation byte first
      {"\xC0\xAF", Utf8Char::kInvalid, 1, 0},                // overlong two-byte
      {"\xC1\xBF", Utf8Char::kInvalid, 1, 0},
      {"\xE0\x9F\xBF", Utf8Char::kInvalid, 1, 0},            // overlong three-byte
      {"\xF0\x8F\xBF\xBF", Utf8Char::kInvalid, 1, 0},        // overlong four-byte
      {"\xED\xA0\x80", Utf8Char::kInvalid, 1, 0},            // surrogate
      {"\xF4\x90\x80\x80", Utf8Char::kInvalid, 1, 0},        // past U+10FFFF
      {"\xF5\x80\x80\x80", Utf8Char::kInvalid, 1, 0},
      {"\xFF", Utf8Char::kInvalid, 1, 0},
      {"\xE2\x82\x41", Utf8Char::kInvalid, 2, 0},            // broken at its third byte
      {"\xE2\x82", Utf8Char::kIncomplete, 2, 0},
      {"\xF0", Utf8Char::kIncomplete, 1, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char u = DecodeUtf8(c.bytes);
    EXPECT_EQ(u.status, c.status) << Escaped(c.bytes);
    EXPECT_EQ(u.length, c.length) << Escaped(c.bytes);
    if (c.status == Utf8Char::kValid) {
      EXPECT_EQ(u.cp, c.cp) << Escaped(c.bytes);
    }
  }
}

// Host names to code page 437 without loss, or nothing: ASCII as it is
// (control bytes and DEL too), the letters of code page 437 wherever they
// stand, and nothing for a character outside it or bytes that are no UTF-8.
TEST(Cp437, ExactConversionOfNames) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  struct Case { std::string utf8; std::optional<std::string> cp437; };
  const Case cases[] = {
      {"", ""}, {ascii, ascii}, {"B00000.KLK", "B00000.KLK"}, {"\xC3\x84RGER.TXT", "\x8ERGER.TXT"},
      {"M\xC3\xA4rz", "M\x84rz"}, {"STRA\xC3\x9F", "STRA\xE1"}, {"\xE2\x95\x94", "\xC9"},
      {"A\xE2\x82\xAC" "B", std::nullopt}, {"AB\xC3", std::nullopt}, {"\x84", std::nullopt},
      {"ABC\xFF", std::nullopt}, {"\xC3\xA4\x80", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437Exact(c.utf8), c.cp437) << Escaped(c.utf8);
}

TEST(Cp437, GlyphsAndConversions) {
  EXPECT_EQ(Cp437Glyph(0x84), U'\u00E4');
  EXPECT_EQ(Cp437Glyph(0xC9), U'\u2554');
  EXPECT_EQ(Cp437Glyph(0x01), U'\u263A');
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
  EXPECT_EQ(Cp437ToUtf8("Ger\x84te \xE1"), "Ger\xC3\xA4te \xC3\x9F");
  EXPECT_EQ(Utf8ToCp437("Stra\xC3\x9F" "e \xE2\x82\xAC"), "Stra\xE1" "e _") << "the euro sign is not in code page 437";
  EXPECT_EQ(Utf8ToCp437("\x84"), "\x84") << "bytes that are not UTF-8 are kept";
  EXPECT_FALSE(Utf8ToCp437Exact("\xE2\x82\xAC").has_value());
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    const auto back = Cp437FromUnicode(Cp437Glyph(static_cast<unsigned char>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
}

}  // namespace
}  // namespace qz::platform
