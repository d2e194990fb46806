/*
 * Pins down the string helpers: editing, number formatting, searching, word handling and centring.
 * Positions count from 1, a search that finds nothing gives 0, and strings hold at most 255
 * characters, so many cases sit at 0, 255 and 256. StrReal is also compared with a reference built
 * on the C maths library, over chosen values and a repeatable pseudo-random series.
 */
#include "common/str.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace qz {
namespace {

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Lengths from 0 to 255 are carried out; 256 and -1 leave the string as it was rather than being
// clipped to the nearest limit.
TEST(StrEditing, SetLengthPadsCutsAndIgnoresOutOfRange) {
  struct Case { std::string in; int n; std::string out; };
  const Case cases[] = {
      {"abc", 5, "abc  "}, {"abcdef", 2, "ab"}, {"abc", 256, "abc"}, {"abc", -1, "abc"},
      {"abc", 0, ""}, {"", 255, Blanks(255)},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    StrSetLength(s, c.n);
    EXPECT_EQ(s, c.out) << "in='" << c.in << "' n=" << c.n;
  }
}

TEST(StrEditing, TrimRemovesBlanksButNotTabs) {
  std::string s = "  \tab\t  ";
  StrTrimLeft(s);
  EXPECT_EQ(s, "\tab\t  ");
  StrTrimRight(s);
  EXPECT_EQ(s, "\tab\t");
  std::string blanks = "    ";
  StrTrimRight(blanks);
  EXPECT_EQ(blanks, "");
}

// Bytes above 127 are code page 437 letters here and must pass through unchanged.
TEST(StrEditing, UpperChangesOnlyAsciiLetters) {
  EXPECT_EQ(StrUpper("sch\x94n a-z"), "SCH\x94N A-Z");  // small ö stays small
  EXPECT_EQ(StrUpper("\x81\x84"), "\x81\x84");
}

TEST(StrEditing, OverwriteAndFill) {
  std::string full(255, 'x');
  StrOverwrite("abc", full, 3);
  EXPECT_EQ(full, std::string(255, 'x')) << "a full string is not changed";

  std::string s = "abcdef";
  StrOverwrite("XYZ", s, 5);
  EXPECT_EQ(s, "abcdXYZ");
  s = "ab";
  StrOverwrite("Z", s, 5);
  EXPECT_EQ(s, "ab  Z") << "the gap past the end is filled with blanks";
  // 256 - 250 leaves room for 6 of the 10 characters. Position 250 is index 249 in the substr call
  // below.
  s = std::string(250, 'a');
  StrOverwrite("0123456789", s, 250);
  EXPECT_EQ(s.size(), 255u) << "at most 256 - p characters are copied";
  EXPECT_EQ(s.substr(249), "012345");
  s = "abc";
  StrOverwrite("Z", s, 0);
  EXPECT_EQ(s, "abc");

  s = "Miete [  450,00]";
  StrFillRange('_', s, 8, 8);
  EXPECT_EQ(s, "Miete [________]");
  s = "abc";
  StrFillRange('-', s, 2, 0);
  EXPECT_EQ(s, "abc");
  StrFillRange('-', s, 2, -1);
  EXPECT_EQ(s, "abc");
  StrFillRange('-', s, 256, 1);
  EXPECT_EQ(s, "abc");
  // The empty string is first padded with 253 blanks; of the 10 characters asked for, only those
  // at 254 and 255 fit.
  s = "";
  StrFillRange('#', s, 254, 10);
  EXPECT_EQ(s, Blanks(253) + "##") << "the count is cut at position 255";
  // Start plus count would exceed the int range, so the count has to be limited before any such
  // sum is formed.
  s = "ab";
  StrFillRange('#', s, 2, 2147483647);
  EXPECT_EQ(s, "a" + std::string(254, '#')) << "a huge count is cut, not overflowed";
}

// Deleting closes the gap and adds blanks at the end; inserting pushes characters out there, so
// "ef" is lost when "XY" goes in at 3. A position behind the end changes nothing.
TEST(StrEditing, DeleteAndInsertKeepTheLength) {
  std::string s = "abcdef";
  StrDeleteKeep(s, 2, 2);
  EXPECT_EQ(s, "adef  ");
  s = "abcdef";
  StrDeleteKeep(s, 7, 2);
  EXPECT_EQ(s, "abcdef");
  s = "abcdef";
  StrDeleteKeep(s, 5, 10);
  EXPECT_EQ(s, "abcd  ");
  s = "abcdef";
  StrInsertKeep("XY", s, 3);
  EXPECT_EQ(s, "abXYcd");
  s = "abc";
  StrInsertKeep("XY", s, 9);
  EXPECT_EQ(s, "abc");
}

// The halves used here, such as 2.5 and 0.125, are exact in binary. Plain printf would take such
// ties to the even digit and give 2 for 2.5, so these cases show that StrReal rounds by itself
// first.
TEST(StrEditing, RealFormatsByWidthAndDecimals) {
  struct Case { double r; int w; int d; std::string out; };
  const Case cases[] = {
      {3.0, 2, 0, " 3"}, {1234.0, 0, 0, "1234"}, {1.5, -8, 2, "1.50"}, {-4, 2, 0, "-4"},
      {12, 2, 0, "12"}, {123, 2, 0, "123"}, {2.5, 8, 2, "    2.50"}, {7, 1, 0, "7"},
      // w - d below 2 makes the width 0: left-aligned and unpadded.
      {3.25, 3, 2, "3.25"},
      // Halves round away from zero.
      {2.5, 2, 0, " 3"}, {-2.5, 3, 0, " -3"}, {0.125, 6, 2, "  0.13"}, {1e20, 0, 0, "100000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrReal(c.r, c.w, c.d), c.out) << c.r << " w=" << c.w << " d=" << c.d;
  }
}

// The rounding as the C library's maths does it, pow for the scale and
// round for the halves, then printf: StrReal's result unpadded, which has
// to be the same to the last digit for every value.
std::string RoundedByTheMathsLibrary(double r, int d) {
  // Scaling first can differ from rounding the exact value: 2.675 * 100 comes out as 267.5 and
  // gives 2.68, though the stored number is slightly below 2.675. For 1.005 the product stays just
  // under 100.5 and gives 1.00.
  const double scale = std::pow(10.0, d);
  // From 1e15 on the value goes to printf unrounded. Below it doubles are at most 0.125 apart, so
  // a half can still be represented.
  if (std::fabs(r) * scale < 1e15) r = std::round(r * scale) / scale;
  // Large enough for the widest result: a sign, 309 digits, the point and 30 decimals take 341
  // characters.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, r);
  return buf;
}

TEST(StrEditing, RealRoundsAsPowAndRoundDo) {
  // Among the traps are 0.49999999999999994, which becomes 1 if 0.5 is added and the sum cut, and
  // -0.3, which has to keep its sign and print as -0.
  struct Case { double r; int d; };
  const Case cases[] = {
      {0.5, 0}, {1.5, 0}, {2.5, 0}, {-0.5, 0}, {-2.5, 0}, {-0.3, 0}, {-0.0, 3}, {0.49999999999999994, 0},
      {-0.49999999999999994, 0}, {0.125, 2}, {-0.125, 2}, {1.005, 2}, {2.675, 2}, {0.045, 2}, {-1.005, 2},
      {999999999999999.5, 0}, {-999999999999999.5, 0}, {999999999999999.4, 0}, {99999999999999.95, 1},
      {1e15, 0}, {4503599627370495.5, 0}, {1e15 - 1, 0}, {123456789.123456789, 6}, {-98765.4321, 3},
      {1.0 / 3.0, 30}, {2.0 / 3.0, 23}, {9.9999999e-9, 23}, {-5e-24, 23}, {5e-24, 23}, {1.25e-23, 24},
      {0.1 + 0.2, 16}, {std::numeric_limits<double>::denorm_min(), 30}, {1e-300, 30}, {1e200, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrReal(c.r, 0, c.d), RoundedByTheMathsLibrary(c.r, c.d)) << c.r << " d=" << c.d;
  }
  // Every number of decimals over values of every size, each one also as
  // an exact half at its last decimal.
  std::uint64_t seed = 88172645463325252u;
  for (int i = 0; i < 20000; ++i) {
    // A fixed seed and these three shifts give the same series on every run, so a failure can be
    // repeated. The seed must not be 0, or it would stay 0.
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const int d = static_cast<int>(seed % 31);
    // Keeps the top 53 bits, as many as a double holds, and divides by 2 to the power 53, which
    // gives a value from 0 up to but not including 1.
    const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // Ranges from -25 to 14. Together with up to 30 decimals, this takes the reference through
    // both its rounded and its unrounded branch.
    const int exponent = static_cast<int>((seed >> 5) % 40) - 25;
    double r = mantissa * std::pow(10.0, exponent) * ((seed & 1) != 0 ? -1 : 1);
    // Bit 1 of the seed picks the values moved to a half, as near as a double allows: 3.14 with d
    // = 1 becomes (31 + 0.5) / 10 = 3.15.
    if ((seed & 2) != 0) r = (std::trunc(r * std::pow(10.0, d)) + 0.5) / std::pow(10.0, d);
    ASSERT_EQ(StrReal(r, 0, d), RoundedByTheMathsLibrary(r, d)) << r << " d=" << d;
  }
}

// The start is where the search begins, but the result still counts from the front of the string.
// A start of 0 or behind the end, and an empty search text, give 0.
TEST(StrSearch, PosFrom) {
  EXPECT_EQ(StrPosFrom("ab", "abcab", 2), 4);
  EXPECT_EQ(StrPosFrom("ab", "abcab", 1), 1);
  EXPECT_EQ(StrPosFrom("ab", "abcab", 0), 0);
  EXPECT_EQ(StrPosFrom("ab", "abcab", 6), 0);
  EXPECT_EQ(StrPosFrom("", "abc", 1), 0);
  EXPECT_EQ(StrPosFrom("a", "", 1), 0);
  EXPECT_EQ(StrPosFrom("x", "abc", 1), 0);
}

// A tab yields one to eight blanks, depending on its column: after 7 characters one blank reaches
// the stop, after 8 a full eight are needed.
TEST(StrSearch, ExpandTabsToStopsEveryEightColumns) {
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {"\t", Blanks(8)},
      {"ab\tc", "ab" + Blanks(6) + "c"},
      {"\t\t", Blanks(16)},
      {"1234567\tx", "1234567 x"},
      {"12345678\tx", "12345678" + Blanks(8) + "x"},
      {"a\tb\tc", "a" + Blanks(7) + "b" + Blanks(7) + "c"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    StrExpandTabs(s);
    EXPECT_EQ(s, c.out) << "in='" << c.in << "'";
  }
  // Would expand to 320 blanks.
  std::string many(40, '\t');
  StrExpandTabs(many);
  EXPECT_EQ(many, Blanks(255)) << "the expansion is cut at 255 characters";
}

// The second argument gives the direction: -1 scans backwards, 0 and 1 forwards. A start outside
// the string finds nothing.
TEST(StrSearch, ScansFromTheStartInBothDirections) {
  EXPECT_EQ(StrScanIn("ab,cd", 0, 1), 3);
  EXPECT_EQ(StrScanIn("ab,cd", 0, 3), 3) << "the start itself is examined first";
  EXPECT_EQ(StrScanIn("ab,cd", -1, 5), 3);
  EXPECT_EQ(StrScanIn("abcd", 1, 1), 0);
  EXPECT_EQ(StrScanIn("", 1, 1), 0);
  EXPECT_EQ(StrScanIn("a b", 1, 0), 0);
  EXPECT_EQ(StrScanIn("a b", 1, 4), 0);
  EXPECT_EQ(StrScanNotIn(" ,\tx", 1, 1), 4);
  EXPECT_EQ(StrScanNotIn("x, ", -1, 3), 1);
  EXPECT_EQ(StrScanNonBlank("  \tx", 1, 1), 3) << "only character 32 is a blank";
  EXPECT_EQ(StrScanNonBlank("   ", 1, 1), 0);
}

// Runs of separators count as one, and those at either end make no empty word. Asking for a word
// number that does not exist gives an empty string, or 0 for its start and length.
TEST(StrSearch, WordsAreRunsBetweenTabsBlanksAndCommas) {
  struct Case { std::string s; int count; };
  const Case cases[] = {
      {"a,b", 2}, {"a, ", 1}, {"a,", 1}, {" ", 0}, {"", 0}, {"NAME  LPT1", 2},
      {" ,a,,b\t c ", 3}, {"x", 1}, {"INIT1 27 64 1 2 3 4 5 6 7 8 9 10", 13},
  };
  for (const auto& c : cases) EXPECT_EQ(StrWordCount(c.s), c.count) << "'" << c.s << "'";

  EXPECT_EQ(StrWord("NAME  LPT1", 2), "LPT1");
  EXPECT_EQ(StrWord("NAME  LPT1", 3), "");
  EXPECT_EQ(StrWord("  FETTEIN 27,69", 1), "FETTEIN");
  EXPECT_EQ(StrWord("  FETTEIN 27,69", 3), "69");
  EXPECT_EQ(StrWordStart("  FETTEIN 27,69", 2), 11);
  EXPECT_EQ(StrWordStart("ab", 0), 0);
  EXPECT_EQ(StrWordLength("  FETTEIN 27,69", 1), 7);
  EXPECT_EQ(StrWordLength("ab cd", 3), 0);
}

// Here 1 jumps forwards while 0 and -1 both jump backwards, unlike the scans, where 0 goes
// forwards. The words start at 1, 6 and 12; with no word left in the direction, the jump ends at
// the last or the first position.
TEST(StrSearch, WordJump) {
  const std::string s = "eins zwei  drei";
  //                     123456789012345
  EXPECT_EQ(StrWordJump(s, 1, 1), 6);
  EXPECT_EQ(StrWordJump(s, 1, 6), 12);
  EXPECT_EQ(StrWordJump(s, 1, 13), 15) << "inside the last word: the last position";
  EXPECT_EQ(StrWordJump(s, 0, 12), 6) << "from a word's start to the previous word's start";
  EXPECT_EQ(StrWordJump(s, 0, 6), 1);
  EXPECT_EQ(StrWordJump(s, -1, 14), 12) << "inside a word: its own start";
  EXPECT_EQ(StrWordJump(s, 0, 11), 6) << "from a blank: the previous word";
  EXPECT_EQ(StrWordJump(s, 0, 1), 1);
  EXPECT_EQ(StrWordJump("", 1, 1), 1);
}

// Blanks around the text are dropped before centring, and an odd one left over goes to the right:
// 5 spare columns split into 2 and 3. Width 0 stands for the string's own length, and a text wider
// than the width is not cut.
TEST(StrLayout, Centre) {
  EXPECT_EQ(StrCentre("ab", 7), "  ab   ");
  EXPECT_EQ(StrCentre("   ab", 0), " ab  ");
  EXPECT_EQ(StrCentre("abcdef", 3), "abcdef");
  EXPECT_EQ(StrCentre("ab", 4), " ab ");
  EXPECT_EQ(StrCentre("", 3), "   ");
}

}  // namespace
}  // namespace qz
