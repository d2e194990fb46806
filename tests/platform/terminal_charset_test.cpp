#include "platform/host/text/terminal_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qz::platform {
namespace {

// `utf8` in character set `set`, as the iconv program converts it.
std::string Iconv(const std::string& utf8, const std::string& set) {
  const auto r = test::RunProgram("/usr/bin/iconv", {"-f", "UTF-8", "-t", set}, {}, "/", {{"", utf8}});
  EXPECT_EQ(r.exitCode, 0) << set << ": " << r.err;
  return r.out;
}

// The line-drawing set of the "screen" entry, as infocmp lists it.
const LineDrawing kScreenLines{"++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x0E", "\x0F",
                               "\x1B(B\x1B)0"};

// Umlauts, sharp s and the section sign in code page 437.
const std::string kGerman = "Gr\x81\xE1" "e \x84\x94\x81 \x8E\x99\x9A \x15";
const std::string kGermanUtf8 = "Grüße äöü ÄÖÜ §";
// A double and a single frame piece by piece: corners, lines, T-pieces, cross.
const std::string kFrame = "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xC3\xB4\xC2\xC1\xC5";

TEST(TerminalCharset, EightBitSetsSendTheirOwnBytesAndLinesThroughTheLineDrawingSet) {
  for (const char* set : {"ISO-8859-1", "ISO-8859-15"}) {
    SCOPED_TRACE(set);
    const TerminalCharset cs = TerminalCharset::ForCodeset(set, kScreenLines);
    EXPECT_EQ(cs.Kind(), CharsetKind::kEightBit);
    EXPECT_EQ(cs.Text(kGerman), Iconv(kGermanUtf8, set));
    // The frame in the VT100 names of its pieces, between smacs and rmacs.
    EXPECT_EQ(cs.Text("ab" + kFrame + "cd"), "ab\x0Elqkxmjlqkxmjtuwvn\x0F" "cd");
    EXPECT_EQ(cs.EnableLineDrawing(), "\x1B(B\x1B)0");
    // Without a line-drawing set: + - |.
    EXPECT_EQ(TerminalCharset::ForCodeset(set, {}).Text(kFrame), "+-+|+++-+|+++++++");
  }
}

// What one set has and the other lacks: one half is in ISO-8859-1 only,
// and neither has the arrows and shapes of the code page's controls,
// which become ASCII look-alikes, one cell each.
TEST(TerminalCharset, WhatASetLacksIsOneAsciiLookAlike) {
  const TerminalCharset latin1 = TerminalCharset::ForCodeset("ISO-8859-1", kScreenLines);
  const TerminalCharset latin9 = TerminalCharset::ForCodeset("ISO-8859-15", kScreenLines);
  EXPECT_EQ(latin1.Text("\xAB"), Iconv("½", "ISO-8859-1"));
  EXPECT_EQ(latin9.Text("\xAB"), "?");
  EXPECT_EQ(latin1.Text("\x18\x19\x1A\x1B\x10\x1E"), "^v><>^");
  EXPECT_EQ(latin9.Text("\x18\x19\x1A\x1B\x10\x1E"), "^v><>^");
}

TEST(TerminalCharset, AsciiKeepsTheLayoutAndTheLines) {
  for (const char* set : {"ANSI_X3.4-1968", "EUC-JP", "KEIN-ZEICHENSATZ"}) {
    SCOPED_TRACE(set);
    const TerminalCharset cs = TerminalCharset::ForCodeset(set, kScreenLines);
    EXPECT_EQ(cs.Kind(), CharsetKind::kAscii);
    // Each character one cell: letters without their accents.
    EXPECT_EQ(cs.Text(kGerman), "Gruse aou AOU S");
    EXPECT_EQ(cs.Text(kFrame), "\x0Elqkxmjlqkxmjtuwvn\x0F");
    EXPECT_EQ(TerminalCharset::ForCodeset(set, {}).Text(kFrame), "+-+|+++-+|+++++++");
  }
}

TEST(TerminalCharset, Utf8SendsEveryGlyph) {
  for (const char* set : {"UTF-8", "utf8"}) {
    const TerminalCharset cs = TerminalCharset::ForCodeset(set, kScreenLines);
    EXPECT_EQ(cs.Kind(), CharsetKind::kUtf8);
    EXPECT_EQ(cs.Text(kGerman), kGermanUtf8);
    EXPECT_EQ(cs.Text(kFrame), "╔═╗║╚╝┌─┐│└┘├┤┬┴┼");
    EXPECT_EQ(cs.EnableLineDrawing(), "");  // not needed
  }
}

// Host text (UTF-8) for a line of plain output: line ends and tabs as
// they are, what the code page has as on the screen, what it lacks as the
// set's own byte where the set has one, else "?"; bytes that are not UTF-8
// too. Never the line-drawing set, which the plain output's set lacks.
TEST(TerminalCharset, Utf8TextOfALine) {
  const std::string text = "Grüße\t½ €\n╔═╗ ←\xC3 \xFF\xC2\x85";
  const struct {
    const char* set;
    std::string want;
  } cases[] = {
      {"ISO-8859-1", Iconv("Grüße\t½ ", "ISO-8859-1") + "?\n+-+ <? ??"},
      {"ISO-8859-15", Iconv("Grüße\t", "ISO-8859-15") + "? " + Iconv("€", "ISO-8859-15") + "\n+-+ <? ??"},
      {"ANSI_X3.4-1968", "Gruse\t? ?\n+-+ <? ??"},
      {"UTF-8", text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(TerminalCharset::ForCodeset(c.set, {}).FromUtf8(text), c.want);
  }
  // With a line-drawing set, a line of text leaves it at its end.
  EXPECT_EQ(TerminalCharset::ForCodeset("ISO-8859-1", kScreenLines).FromUtf8("a═\nb═"), "a\x0Eq\x0F\nb\x0Eq\x0F");
}

TEST(TerminalCharset, TypedBytesOfAnEightBitSet) {
  const TerminalCharset latin1 = TerminalCharset::ForCodeset("ISO-8859-1", {});
  const TerminalCharset latin9 = TerminalCharset::ForCodeset("ISO-8859-15", {});
  const struct {
    unsigned char byte;
    int latin1, latin9;  // code page 437, -1 none
  } cases[] = {
      {0xE4, 0x84, 0x84},  // ä
      {0xDF, 0xE1, 0xE1},  // ß
      {0xA7, -1, -1},      // §: the glyph of a control byte, never typed (as from UTF-8)
      {0xA4, -1, -1},      // ¤ and €: not in the code page
      {0xBD, 0xAB, -1},    // ½ and œ
      {0xA0, 0xFF, 0xFF},  // the no-break space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const unsigned char a = latin1.InputTable()[c.byte - 0x80], b = latin9.InputTable()[c.byte - 0x80];
    EXPECT_EQ(a != 0 ? a : -1, c.latin1);
    EXPECT_EQ(b != 0 ? b : -1, c.latin9);
  }
}

TEST(TerminalCharset, CodesetOfALocaleName) {
  const struct {
    const char* name;
    const char* set;
  } cases[] = {
      {"de_DE.UTF-8", "UTF-8"},           {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {"de_DE@euro", "ANSI_X3.4-1968"},   {"C", "ANSI_X3.4-1968"},
      {"de_DE.", "ANSI_X3.4-1968"},       {"C.utf8", "utf8"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodesetOfLocaleName(c.name), c.set) << c.name;
}

}  // namespace
}  // namespace qz::platform
