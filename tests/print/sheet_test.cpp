/*
 * Checks how a sheet's text lines are read for a bracketed number, how a whole file is loaded into
 * a sheet, and how a line is formatted again for printing. Parsing and formatting are fed strings
 * directly, while the loading tests write a file into a temporary folder mapped as drive C and
 * read the sheet back. Faults travel in a pending code that SheetResult takes, so it is asked
 * right after the call under test. Heap size, read-only mark and pending code are shared outside
 * the sheet, so tests set them up before they rely on them.
 */
#include "print/sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/str.h"
#include "platform/host/sys/heap.h"
#include "test_support.h"

namespace qz {
namespace {

// `n` must not be negative: the cast would turn it into a huge length and std::string would throw.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct ParseCase {
  std::string line;
  // Position of the fault counted from 1, or 0 when there is none. In "Summe []" the first
  // character after the '[' is the 8th, so 8; a missing ']' gives 1 wherever the '[' stands.
  std::int16_t result;
  std::int16_t error;  // pending code after the call
  // Column of the '[' counted from 1, the characters between the brackets, and those after the
  // point. "Betrag [ 12,50]" gives 8, 6 and 2; "[1.5E3]" gives 3 decimals, since "5E3" follows the
  // point.
  int column, width, decimals;
  double value;
  // The line at its old length with the first field, brackets included, turned to blanks; later
  // fields stay, as in "[1] [x]".
  std::string blanked;
};

TEST(SheetParseLine, FieldsNumbersAndFaults) {
  const ParseCase cases[] = {
      {"", 0, 0, 0, 0, 0, 0, ""},
      {"Text ohne Feld", 0, 0, 0, 0, 0, 0, "Text ohne Feld"},
      {"Betrag [ 12,50]", 0, 0, 8, 6, 2, 12.5, "Betrag" + Blanks(9)},
      {"[-3]", 0, 0, 1, 2, 0, -3, Blanks(4)},
      {"[1.5E3]", 0, 0, 1, 5, 3, 1500, Blanks(7)},
      {"[ ,5]", 0, 0, 1, 3, 1, 0.5, Blanks(5)},
      {"[+7e-2]", 0, 0, 1, 5, 0, 0.07, Blanks(7)},
      {"[1] [x]", 0, 0, 1, 1, 0, 1, "    [x]"},
      {"Summe []", 8, -5, 0, 0, 0, 0, ""},
      {"[1,234.5]", 2, -5, 0, 0, 0, 0, ""},
      {"[1E64]", 2, -5, 0, 0, 0, 0, ""},
      {"[1E63]", 0, 0, 1, 4, 0, 1e63, Blanks(6)},
      {"[.]", 2, -5, 0, 0, 0, 0, ""},
      {"[1 2]", 2, -5, 0, 0, 0, 0, ""},
      {"[0x10]", 2, -5, 0, 0, 0, 0, ""},
      {"[inf]", 2, -5, 0, 0, 0, 0, ""},
      {"Wert [12", 1, -4, 0, 0, 0, 0, ""},
      {"A]B[C", 1, -4, 0, 0, 0, 0, ""},
      {"[ 12345678901234567 ]", 0, 0, 1, 19, 0, 12345678901234567.0, Blanks(21)},
      {"[1e5 ]", 0, 0, 1, 4, 0, 1e5, Blanks(6)},
      {"[1e0000000000063]", 0, 0, 1, 15, 0, 1e63, Blanks(17)},
      {"[ -0,5]", 0, 0, 1, 5, 1, -0.5, Blanks(7)},
      {"[1]]", 0, 0, 1, 1, 0, 1, "   ]"},
      {"x[1]y[2]", 0, 0, 2, 1, 0, 1, "x   y[2]"},
      {"[1e]", 2, -5, 0, 0, 0, 0, ""},
      {"[1,2,]", 2, -5, 0, 0, 0, 0, ""},
      {"[[1]]", 2, -5, 0, 0, 0, 0, ""},
      {"[ ]", 2, -5, 0, 0, 0, 0, ""},
      {"ab [-]", 5, -5, 0, 0, 0, 0, ""},
      {"[ 1.5e3 x]", 2, -5, 0, 0, 0, 0, ""},
      {"[1 ", 1, -4, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SheetInit();
    // Outputs start as garbage so that "left as they were" shows.
    std::uint8_t column = 0, width = 0, decimals = 0;
    // No case expects 99, so every row shows that the value is written, as 0 where the line has no
    // field or a faulty one.
    double value = 99;
    std::string blanked;
    const std::int16_t result = SheetParseLine(c.line, column, width, decimals, value, blanked);
    EXPECT_EQ(result, c.result) << c.line;
    EXPECT_EQ(SheetResult(), c.error) << c.line;
    EXPECT_EQ(column, c.column) << c.line;
    EXPECT_EQ(width, c.width) << c.line;
    EXPECT_EQ(decimals, c.decimals) << c.line;
    EXPECT_DOUBLE_EQ(value, c.value) << c.line;
    EXPECT_EQ(blanked, c.blanked) << c.line;
  }
}

// Every number the syntax admits reads as the C library's strtod rounds it,
// also where a short mantissa and a small power of ten take the quick way
// (exactly representable operands) and where they do not (long mantissas,
// powers past 22, subnormal-sized and huge values).
TEST(SheetReadNumber, ReadsAsStrtodRoundsIt) {
  // 9007199254740993 is 2^53 + 1, which no double holds: it lies halfway between two doubles and
  // must round to the even one, 9007199254740992.
  std::vector<std::string> texts = {
      "0", "-0", "+0", "1", "-1", "0.1", "0.3", ".5", "5.", "12.50", "1e22", "1e-22", "1e23", "1e-23",
      "9007199254740992", "9007199254740993", "9007199254740993e-3", "123456789012345678901234567890",
      "3.14159265358979323846", "4.9e-63", "1.7976931348623157e63", "00000000000000000000001.5",
      "0.000000000000000000000000000001", "123456789.123456789", "-7e-2", "+7E+2", "2.2250738585072014e-60",
      // 15 digits and more, either side of the point, with and without exponents.
      "999999999999999", "9999999999999999", "12345678901234567", "123456789012345678", "1234567890123456789",
      "12345678901234567890", "98765432109876543210e-20", ".12345678901234567890", "123456789012345e7",
      "1234567890123456e-22", "1e0", "1E+05", "1e-05", "1e63", "1e-63", "-0.0000000000000000000001"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(14);
  for (int k = 0; k < 2000; ++k) {
    std::string t = std::to_string(random() % 100000000000000000ULL);
    // The point goes in before exponent and sign are added, so it lands among the digits or at
    // either end: "123" can become ".123", "1.23" or "123.".
    t.insert(random() % (t.size() + 1), ".");
    // Exponents run from -30 to 29, on both sides of the range where a power of ten is exact.
    if (k % 3 == 0) t += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
    if (k % 2 == 0) t = "-" + t;
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double value = 99;
    ASSERT_TRUE(SheetReadNumber(t, value)) << t;
    const double expected = std::strtod(t.c_str(), nullptr);
    EXPECT_EQ(value, expected) << t;
    // -0 and 0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << t;
    // The same number as a field, with a comma as its point every other
    // time, reads the same.
    std::string field = t;
    const auto point = field.find('.');
    // Swapping one character for another keeps the length, so `point` still holds for the decimals
    // below. ".5" has an even length and becomes ",5"; "0.1" keeps its point.
    if (point != std::string::npos && field.size() % 2 == 0) field[point] = ',';
    std::uint8_t column = 0, width = 0, decimals = 0;
    double read = 99;
    std::string blanked;
    ASSERT_EQ(SheetParseLine("Wert [ " + field + " ]", column, width, decimals, read, blanked), 0) << field;
    EXPECT_EQ(read, expected) << field;
    EXPECT_EQ(std::signbit(read), std::signbit(expected)) << field;
    // An exponent counts among the decimals, as it always has.
    EXPECT_EQ(decimals, point == std::string::npos ? 0 : t.size() - point - 1) << field;
    // The two blanks inside the brackets belong to the field's width.
    EXPECT_EQ(width, field.size() + 2) << field;
  }
}

// Hundreds of digits reach past the doubles: a value too large, or so
// small that it reads as zero, is no number (and leaves the value alone);
// one that stays above zero among the subnormals is read as strtod rounds it.
TEST(SheetReadNumber, TooLargeOrVanishingIsNoNumberButSubnormalIsRead) {
  const std::string zeros(330, '0');
  // The first two are about 1e330, past the largest double of about 1.8e308. The others are 1e-330
  // or smaller, below half the smallest subnormal of about 4.9e-324, so they round to zero; the
  // last gets there only through its exponent, 1e-301 times 1e-30.
  for (const std::string& t : {"1" + zeros, "-9" + zeros + ".5", "0." + zeros + "1", "-0." + zeros + "7",
                               "0." + zeros.substr(0, 300) + "1e-30"}) {
    double value = 99;
    EXPECT_FALSE(SheetReadNumber(t, value)) << t.size();
    EXPECT_EQ(value, 99);
  }
  // 320 zeros and a 1 make 1e-321, a subnormal. The second text is just over half the smallest
  // subnormal in size and so rounds away from zero; the third lies just below the smallest normal
  // double.
  for (const std::string& t : {"0." + zeros.substr(0, 320) + "1", "-0." + zeros.substr(0, 323) + "24703282292062328",
                               "0." + zeros.substr(0, 307) + "22250738585072011", std::string("4.9e-63"), "1" + zeros.substr(0, 300)}) {
    double value = 99;
    ASSERT_TRUE(SheetReadNumber(t, value)) << t;
    EXPECT_EQ(value, std::strtod(t.c_str(), nullptr)) << t;
    EXPECT_NE(value, 0) << t;
  }
}

TEST(SheetParseLine, NotANumberLeavesTheOtherOutputsAlone) {
  std::uint8_t column = 4, width = 5, decimals = 6;
  double value = 7;
  std::string blanked = "vorher";
  EXPECT_EQ(SheetParseLine("ab [x]", column, width, decimals, value, blanked), 5);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(decimals, 6);
  // The value alone is reset on a fault. SheetReadNumber, called directly, leaves it as it was.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(blanked, "vorher");
}

// Gives each test a temporary drive C and an allocated, empty sheet. A test that frees the sheet
// or shrinks the heap puts both back before it ends.
class SheetLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseHost({{"QZ_DRIVE_C", dir_.Path()}}, dir_.Path());
    // Comes before SheetAlloc, which fails when the heap is smaller than a sheet.
    platform::HeapReset(-1);
    SheetInit();
    SheetAlloc(sheet_);
    ASSERT_EQ(SheetResult(), 0);
  }
  void TearDown() override { SheetFree(sheet_); }
  // Writes the bytes over the same file each time, loads it into the fixture's one sheet and takes
  // the pending code. Repeated calls in a test therefore also show that a load does not keep what
  // the previous one left.
  std::int16_t Load(const std::string& bytes, const std::string& name = "C:\\DATEN\\HAUSHALT.KLK") {
    dir_.Write("DATEN/HAUSHALT.KLK", bytes);
    SheetLoad(*sheet_, name);
    return SheetResult();
  }
  test::TempDir dir_;
  SheetRef sheet_;
};

TEST_F(SheetLoadTest, SheetAllocatedAfterAFullOneIsEmptyAndCountedAgain) {
  std::string full = "Haushalt READONLY\r\n";
  for (int i = 1; i <= kSheetLines; ++i) full += "Posten " + std::to_string(i) + " [ 1,25]\r\n";
  ASSERT_EQ(Load(full), 0);
  SheetFree(sheet_);
  // Room for exactly one sheet, so that one allocation must bring the available memory to 0.
  platform::HeapReset(static_cast<std::int64_t>(sizeof(Sheet)));
  SheetAlloc(sheet_);
  ASSERT_EQ(SheetResult(), 0);
  EXPECT_EQ(platform::HeapMaxAvail(), 0) << "the sheet's storage is counted while it is in use";
  EXPECT_EQ(sheet_->header.title, "");
  EXPECT_EQ(sheet_->header.fileName, "");
  int notEmpty = 0;
  for (const SheetLine& line : sheet_->lines) {
    if (!line.text.empty() || line.fieldColumn != 0 || line.fieldWidth != 0 || line.fieldDecimals != 0 ||
        line.value != 0) {
      ++notEmpty;
    }
  }
  EXPECT_EQ(notEmpty, 0);
  SheetFree(sheet_);
  EXPECT_EQ(platform::HeapMaxAvail(), static_cast<std::int64_t>(sizeof(Sheet))) << "and given back when freed";
  platform::HeapReset(static_cast<std::int64_t>(sizeof(Sheet)) - 1);
  SheetAlloc(sheet_);
  EXPECT_EQ(SheetResult(), kSheetNoMemory) << "storage kept from before is no memory the heap has";
  platform::HeapReset(-1);
  SheetAlloc(sheet_);
}

TEST_F(SheetLoadTest, TitleNameAndLines) {
  ASSERT_EQ(Load("Haushalt READONLY\r\nMiete [  450,00]\r\n\r\nStrom [65]\r\n"), 0);
  EXPECT_TRUE(sheetReadOnly);
  const SheetHeader h = SheetGetHeader(*sheet_);
  // 17 characters and 15 blanks make the title's fixed 32.
  EXPECT_EQ(h.title, "Haushalt READONLY" + Blanks(15));
  EXPECT_EQ(h.fileName, "HAUSHALT");
  const SheetLine l1 = SheetGetLine(*sheet_, 1);
  EXPECT_EQ(l1.text, "Miete [  450,00]" + Blanks(9));
  EXPECT_EQ(l1.fieldColumn, 7);
  EXPECT_EQ(l1.fieldWidth, 8);
  EXPECT_EQ(l1.fieldDecimals, 2);
  EXPECT_DOUBLE_EQ(l1.value, 450);
  EXPECT_EQ(SheetFormatLine(l1), "Miete" + Blanks(20)) << "the loaded field is blanked";
  SheetLine changed = l1;
  // The text now has its '[' at 8 while the stored column is still 7, so the stored field no
  // longer fits and the text is parsed afresh; the fault is the first character after the '[', at
  // 9.
  changed.text = "Mieten [4x0,00]" + Blanks(10);
  EXPECT_EQ(SheetFormatLine(changed), "Error -5 Pos  9") << "a field other than the loaded one is read";
  changed.text = "Miete [  450,0]" + Blanks(10);
  EXPECT_EQ(SheetFormatLine(changed), "Miete" + Blanks(20)) << "a field of another width is read";
  // An empty line in the file is filled to 25 blanks, unlike a line the file does not have.
  EXPECT_EQ(SheetGetLine(*sheet_, 2).text, Blanks(25));
  EXPECT_EQ(SheetGetLine(*sheet_, 3).fieldColumn, 7);
  EXPECT_EQ(SheetGetLine(*sheet_, 66).text, "") << "lines the file lacks stay empty";
}

TEST_F(SheetLoadTest, TitleIsCutOrFilledToThirtyTwoCharacters) {
  for (const std::size_t n : {1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 33, 300}) {
    std::string title;
    for (std::size_t i = 0; i < n; ++i) title += static_cast<char>('a' + i % 26);
    // The "x" line is needed: a title with no text below it fails with -2.
    ASSERT_EQ(Load(title + "\r\nx\r\n"), 0) << n;
    EXPECT_EQ(SheetGetHeader(*sheet_).title, (title + Blanks(32)).substr(0, 32)) << n;
  }
}

TEST_F(SheetLoadTest, ReadOnlyMarkNeedsTheUpperCaseWord) {
  ASSERT_EQ(Load("Haushalt readonly\r\nx\r\n"), 0);
  EXPECT_FALSE(sheetReadOnly);
}

TEST_F(SheetLoadTest, EmptyFilesFailWithMinusTwoAndStayCleared) {
  EXPECT_EQ(Load(""), -2);
  // 0x1A is the DOS end-of-file mark; as the first byte it leaves nothing to read.
  EXPECT_EQ(Load("\x1A" "Titel\r\nx\r\n"), -2);
  EXPECT_EQ(Load("Nur ein Titel\r\n"), -2);
  EXPECT_EQ(Load("Titel\r\n\r\n\r\n\r\n"), -2);
  EXPECT_EQ(SheetGetLine(*sheet_, 1).text, "");
  EXPECT_EQ(Load("Titel\r\n\r\n \r\n"), 0) << "a line of blanks holds a character";
}

TEST_F(SheetLoadTest, SeventyLinesLoadSixtySix) {
  std::string bytes = "Titel\r\n";
  for (int i = 1; i <= 69; ++i) bytes += "Zeile " + std::to_string(i) + "\r\n";
  ASSERT_EQ(Load(bytes), 0);
  EXPECT_EQ(SheetGetLine(*sheet_, 66).text, "Zeile 66" + Blanks(17));
}

TEST_F(SheetLoadTest, LastFaultyLineDecidesAndEarlierLinesStay) {
  // B gives -5, then C gives -4, which replaces it; the good line D does not clear it. With the
  // two swapped below, -5 remains.
  EXPECT_EQ(Load("T\r\nA [1]\r\nB [x]\r\nC [2\r\nD [3]\r\n"), -4);
  EXPECT_EQ(SheetGetLine(*sheet_, 1).fieldColumn, 3);
  EXPECT_EQ(SheetGetLine(*sheet_, 4).text, "D [3]" + Blanks(20)) << "reading goes on after a fault";
  EXPECT_EQ(Load("T\r\nC [2\r\nB [x]\r\n"), -5);
}

TEST_F(SheetLoadTest, OpeningFailuresPassThePlatformCode) {
  // The folder has to exist for the first load to miss only the file (2) and not the path (3).
  // Opening a folder as a file gives 5, access denied.
  dir_.MakeDir("DATEN");
  SheetLoad(*sheet_, "C:\\DATEN\\FEHLT.KLK");
  EXPECT_EQ(SheetResult(), 2);
  SheetLoad(*sheet_, "C:\\FEHLT\\X.KLK");
  EXPECT_EQ(SheetResult(), 3);
  dir_.MakeDir("DATEN/ORDNER.KLK");
  SheetLoad(*sheet_, "C:\\DATEN\\ORDNER.KLK");
  EXPECT_EQ(SheetResult(), 5);
}

TEST_F(SheetLoadTest, LongLinesAndBinaryBytes) {
  const std::string longField = std::string(19, 'x') + "[ 1234,5]" + std::string(2, 'y');  // 30 characters
  ASSERT_EQ(Load("T\r\n" + longField + "\r\n" + std::string(300, 'z') + "\r\n"), 0)
      << "the field is tested on the whole line";
  const SheetLine line = SheetGetLine(*sheet_, 1);
  EXPECT_EQ(line.fieldColumn, 20);
  EXPECT_EQ(line.fieldWidth, 7);
  EXPECT_EQ(SheetFormatLine(line), "Error -4 Pos  1") << "the stored 25 characters lack the ']'";
  EXPECT_EQ(SheetResult(), 0) << "the error text takes the pending code";
  EXPECT_EQ(SheetGetLine(*sheet_, 2).text, std::string(25, 'z'));

  std::string binary;
  // 37 is odd, so every run of 256 bytes holds each byte value once, control characters included.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  const std::int16_t code = Load(binary);
  EXPECT_TRUE(code == 0 || code == -2 || code == -4 || code == -5) << code;
}

// A sheet's lines, read in place in the reader's buffer or copied where
// they cross its end, hold what SheetParseLine finds in them, and their
// first 25 characters filled with blanks.
TEST_F(SheetLoadTest, EveryLineIsLoadedAsItIsParsed) {
  std::vector<std::string> lines = {
      "", "ohne Feld", "Betrag [ 12,50]", "[ 1 ]", "[1", "A]B[C", "[]", "[ ]", "[1 2]", "[1,2,]", "[1e]", "[1e5 ]",
      "[ -0,5]", "[+.5]", "[5.]", "x[1]y[2]", "[1]]", "[[1]]", "  [ 12345678901234567 ]", "[1E-63]", "[1e63]",
      std::string(24, 'x') + "[12]", std::string(20, 'x') + "[ 1234,5]", std::string(30, 'z'),
      std::string(23, 'y') + "[1]", std::string(300, 'w') + "[7]", std::string(250, 'v') + "[7]",
  };
  // Every length a line's copy treats its own way, before the last two.
  for (const std::size_t n : {0, 2, 3, 6, 7, 14, 15, 16, 23, 24, 25}) {
    lines.insert(lines.end() - 2, std::string(n, 'a') + "x");
  }
  // Enough lines before them that some cross the reader's buffer's end.
  while (lines.size() < kSheetLines) {
    lines.insert(lines.begin(), std::string(200, 'p') + " [ " + std::to_string(lines.size()) + " ]");
  }
  std::string bytes = "Titel\r\n";
  for (const std::string& line : lines) bytes += line + "\r\n";
  ASSERT_GT(bytes.size(), 4096u);
  // The last faulty line is "[[1]]"; the lines with a missing ']' come before it.
  EXPECT_EQ(Load(bytes), kSheetNotANumber) << "the last faulty line decides";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i];
    std::uint8_t column = 0, width = 0, decimals = 0;
    double value = 0;
    std::string blanked;
    // Loading looks for a field in the first 255 characters only, so the comparison is cut the
    // same way.
    SheetParseLine(text.substr(0, 255), column, width, decimals, value, blanked);
    // Drops the code a faulty line left pending, so it does not carry over to the next line.
    SheetResult();
    const SheetLine line = SheetGetLine(*sheet_, static_cast<int>(i) + 1);
    EXPECT_EQ(line.text, (text + Blanks(25)).substr(0, 25)) << text;
    EXPECT_EQ(line.fieldColumn, column) << text;
    EXPECT_EQ(line.fieldWidth, width) << text;
    EXPECT_EQ(line.fieldDecimals, decimals) << text;
    EXPECT_EQ(line.value, value) << text;
    EXPECT_EQ(std::signbit(line.value), std::signbit(value)) << text;
  }
  EXPECT_EQ(SheetGetLine(*sheet_, 66 - 1).fieldColumn, 0) << "beyond 255 characters a field is not seen";
  EXPECT_EQ(SheetGetLine(*sheet_, 66).fieldColumn, 251);
}

TEST(SheetFormatLine, BlankedTextOrErrorText) {
  SheetInit();
  SheetLine line;
  // The line carries no stored field, so the fault can only come from reading the text.
  line.text = "Summe []" + Blanks(17);
  EXPECT_EQ(SheetFormatLine(line), "Error -5 Pos  8");
  line.text = "Betrag [ 12,50]" + Blanks(10);
  EXPECT_EQ(SheetFormatLine(line), Blanks(0) + "Betrag" + Blanks(19));
  line.text = "";
  EXPECT_EQ(SheetFormatLine(line), "");
}

TEST(SheetAlloc, ShortMemoryGivesMinusThreeAndNoSheet) {
  // One byte less than a sheet takes, the largest heap that must still fail.
  platform::HeapReset(static_cast<std::int64_t>(sizeof(Sheet)) - 1);
  SheetInit();
  SheetRef sheet;
  SheetAlloc(sheet);
  EXPECT_EQ(SheetResult(), -3);
  EXPECT_FALSE(sheet);
  platform::HeapReset(-1);
  SheetAlloc(sheet);
  EXPECT_EQ(SheetResult(), 0);
  EXPECT_TRUE(sheet);
  SheetFree(sheet);
  EXPECT_FALSE(sheet);
  // Freeing an already empty reference is allowed.
  SheetFree(sheet);
}

}  // namespace
}  // namespace qz
