// The virtual printer's reading of laser printer jobs, and how it tells
// them from the dot-matrix jobs: which text lands where on which page, in
// which style, and what it names as unknown.
#include "platform/printer/pcl_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/printer/printer_stream.h"
#include "printed_pages.h"

namespace qz::platform {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string stream;
  const char* pages;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    PclInterpreter printer;
    EXPECT_EQ(test::PrintedBy(printer, {c.stream}), c.pages) << c.name;
    // Cut into single bytes, the stream prints the same.
    PclInterpreter bytewise;
    std::vector<std::string> bytes;
    for (char b : c.stream) bytes.emplace_back(1, b);
    EXPECT_EQ(test::PrintedBy(bytewise, bytes), c.pages) << c.name << ", byte by byte";
  }
}

// 1/360 inch: a 10-pitch cell is 36 wide, a line at 6 lines an inch 60 high.
TEST(PclInterpreter, LinesPagesAndResets) {
  ExpectCases({
      {"reset, then lines", "\x1B" "EAB\r\nC"s, "page 1\n0,0 w36 --- AB\n60,0 w36 --- C\n"},
      {"LF keeps the column", "AB\nC"s, "page 1\n0,0 w36 --- AB\n60,72 w36 --- C\n"},
      {"line termination: LF as CR LF", "\x1B&k2GAB\nC"s, "page 1\n0,0 w36 --- AB\n60,0 w36 --- C\n"},
      {"a reset after text ends the page", "A\x1B" "EB"s, "page 1\n0,0 w36 --- A\npage 2\n0,0 w36 --- B\n"},
      {"a reset on an empty page ejects none", "\x1B" "E\x1B" "EA"s, "page 1\n0,0 w36 --- A\n"},
      {"form feed", "A\fB"s, "page 1\n0,0 w36 --- A\npage 2\n0,0 w36 --- B\n"},
      {"tab every 8 columns", "A\tB"s, "page 1\n0,0 w36 --- A\n0,288 w36 --- B\n"},
      {"backspace overprints", "A\b_"s, "page 1\n0,0 w36 --- A\n0,0 w36 --- _\n"},
      {"half line feed", "A\x1B=B"s, "page 1\n0,0 w36 --- A\n30,36 w36 --- B\n"},
      {"job start and job control lines", "\x1B%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1B" "EAB"s,
       "page 1\n0,0 w36 --- AB\n"},
  });
}

TEST(PclInterpreter, StrokeWeightPostureUnderlineAndPitch) {
  ExpectCases({
      {"bold and medium", "A\x1B(s3BB\x1B(s0BC"s, "page 1\n0,0 w36 --- A\n0,36 w36 B-- B\n0,72 w36 --- C\n"},
      {"combined: italic and bold", "\x1B(s1s3BA\x1B(s0s0BB"s, "page 1\n0,0 w36 BI- A\n0,36 w36 --- B\n"},
      {"underline on and off", "\x1B&d0DA\x1B&d@B"s, "page 1\n0,0 w36 --U A\n0,36 w36 --- B\n"},
      // 16.67 characters an inch: 21.6/360 inch, on the nearest whole dot.
      {"pitch 12, 16.67, 10", "\x1B(s12HA\x1B(s16.67HB\x1B(s10HC"s,
       "page 1\n0,0 w30 --- A\n0,30 w22 --- B\n0,52 w36 --- C\n"},
      {"pitch modes", "\x1B&k2SA\x1B&k4SB\x1B&k0SC"s, "page 1\n0,0 w22 --- A\n0,22 w30 --- B\n0,52 w36 --- C\n"},
      {"horizontal motion in 1/120 inch", "\x1B&k6HAB"s, "page 1\n0,0 w18 --- AB\n"},
      {"typeface, height, spacing change nothing", "\x1B(s0p10h12v3TA"s, "page 1\n0,0 w36 --- A\n"},
  });
}

TEST(PclInterpreter, LineSpacingPageLengthAndMargins) {
  ExpectCases({
      {"8 lines an inch", "\x1B&l8DA\r\nB\r\nC"s, "page 1\n0,0 w36 --- A\n45,0 w36 --- B\n90,0 w36 --- C\n"},
      {"vertical motion in 1/48 inch", "\x1B&l12CA\r\nB"s, "page 1\n0,0 w36 --- A\n90,0 w36 --- B\n"},
      {"top margin of 3 lines", "\x1B&l3EA"s, "page 1\n180,0 w36 --- A\n"},
      {"page length of 2 lines", "\x1B&l2PA\r\nB\r\nC"s,
       "page 1\n0,0 w36 --- A\n60,0 w36 --- B\npage 2\n0,0 w36 --- C\n"},
      {"text length of 1 line", "\x1B&l1FA\r\nB"s, "page 1\n0,0 w36 --- A\npage 2\n0,0 w36 --- B\n"},
      {"perforation skip off", "\x1B&l1F\x1B&l0LA\r\nB"s, "page 1\n0,0 w36 --- A\n60,0 w36 --- B\n"},
      {"orientation keeps the page", "\x1B&l1OA"s, "page 1\n0,0 w36 --- A\n"},
      {"left margin in columns", "\x1B&a2LA\r\nB"s, "page 1\n0,72 w36 --- A\n60,72 w36 --- B\n"},
      {"right margin: the rest of the line is not printed", "\x1B&a1MABC\r\nD"s,
       "page 1\n0,0 w36 --- AB\n60,0 w36 --- D\n"},
      {"end-of-line wrap on", "\x1B&s0C\x1B&a1MABC"s, "page 1\n0,0 w36 --- AB\n60,0 w36 --- C\n"},
      {"margins cleared", "\x1B&a2L\x1B" "9\rA"s, "page 1\n0,0 w36 --- A\n"},
  });
}

TEST(PclInterpreter, CursorPositions) {
  ExpectCases({
      {"column, relative column, row", "\x1B&a5CA\x1B&a+2CB\x1B&a2RC"s,
       "page 1\n0,180 w36 --- A\n0,288 w36 --- B\n120,324 w36 --- C\n"},
      {"decipoints", "\x1B&a720h360VA"s, "page 1\n180,360 w36 --- A\n"},
      {"dots of 1/300 inch", "\x1B*p300x150YA"s, "page 1\n180,360 w36 --- A\n"},
      {"push and pop", "\x1B&f0SA\r\n\x1B&f1SB"s, "page 1\n0,0 w36 --- A\n0,0 w36 --- B\n"},
  });
}

TEST(PclInterpreter, SymbolSetsDataAndTransparentText) {
  ExpectCases({
      // PC-8 is code page 437; ä is 0xCC in Roman-8 and 0xE4 in Latin-1.
      {"PC-8, Roman-8, Latin-1", "\x84\x1B(8U\xCC\x1B(0N\xE4\x1B(10U\x94\xE1"s, "page 1\n0,0 w36 --- äääöß\n"},
      {"what a symbol set lacks prints nothing", "\x1B(8U\x80" "A"s, "page 1\n0,0 w36 --- A\n"},
      {"binary data of its given length", "\x1B*b3WABCD"s, "page 1\n0,0 w36 --- D\n"},
      {"font data, then text", "\x1B)s5W\x01\x02\x03\x04\x05" "E"s, "page 1\n0,0 w36 --- E\n"},
      {"transparent text", "\x1B&p2XABC"s, "page 1\n0,0 w36 --- ABC\n"},
  });
}

TEST(PclInterpreter, UnknownSequencesAreNamedOnceAndPassedOver) {
  PclInterpreter printer;
  printer.Feed("\x1B&x5YA\x1B&x7YB\x1BQC\x1B(3QD\x1B(3QE"s);
  EXPECT_EQ(printer.TakeUnknown(), (std::vector<std::string>{"ESC &x5Y", "ESC Q", "ESC (3Q"}));
  printer.Feed("\x1B&x1Y\x1BQ");
  EXPECT_EQ(printer.TakeUnknown(), std::vector<std::string>{}) << "each once a job";
  printer.Finish();
  EXPECT_EQ(test::Describe(printer.TakePages()), "page 1\n0,0 w36 --- ABCDE\n");
}

TEST(PclInterpreter, TextThatReachesNoPageIsCounted) {
  PclInterpreter offThePage;
  offThePage.Feed("\x1B&a9999CMiete\r\n");  // every column is past the right margin
  offThePage.Finish();
  EXPECT_EQ(offThePage.Counts().textBytes, 5);
  EXPECT_EQ(offThePage.Counts().glyphs, 0);
  EXPECT_TRUE(offThePage.Counts().TextLost());

  PclInterpreter printed;
  printed.Feed("\x1B(s3BMiete \r\n");
  printed.Finish();
  EXPECT_EQ(printed.Counts().glyphs, 5);
  EXPECT_FALSE(printed.Counts().TextLost());
}

struct LanguageCase {
  std::string start;
  PrinterLanguage open;      // while more may come
  PrinterLanguage complete;  // at the job's end
};

TEST(PrinterStream, TellsPclFromEscpByTheJobsCommands) {
  const auto kPcl = PrinterLanguage::kPcl;
  const auto kEscp = PrinterLanguage::kEscp;
  const auto kOpen = PrinterLanguage::kUndecided;
  const LanguageCase cases[] = {
      {"\x1B" "EAB"s, kPcl, kPcl},                      // the reset a PCL job begins with
      {"AB\x1B" "E"s, kOpen, kEscp},                     // later it is also ESC/P's bold
      {"\x1B@AB"s, kEscp, kEscp},
      {"\x1B(s3B"s, kPcl, kPcl},
      {"\x1B(10U"s, kPcl, kPcl},
      {"\x1B(C\x02\x00\x10\x00"s, kEscp, kEscp},         // ESC/P's ESC ( C nL nH
      {"\x1B(s"s, kOpen, kEscp},                         // not seen whole
      {"\x1B&l0O"s, kPcl, kPcl},
      {"\x1B&\x00\x41\x42"s, kEscp, kEscp},              // ESC/P's own characters
      {"\x1B*\x27\x02\x00"s, kEscp, kEscp},              // ESC/P's bit image
      {"\x1B*c5E"s, kPcl, kPcl},
      {"\x1B%-12345X"s, kPcl, kPcl},
      {"\r\nKopf\x1B" "EFett\x1B(s0B"s, kPcl, kPcl},
      {"\x1B=\x1B" "9Text"s, kOpen, kEscp},              // commands of both
      {"Zeile\r\n\f\x1B(s3B"s, kEscp, kEscp},            // a page without one is ESC/P
  };
  for (const LanguageCase& c : cases) {
    std::size_t from = 0;
    EXPECT_EQ(LanguageOf(c.start, from, false), c.open) << SequenceName(c.start);
    std::size_t again = 0;
    EXPECT_EQ(LanguageOf(c.start, again, true), c.complete) << SequenceName(c.start);
  }
}

TEST(PrinterStream, ReadsTheWholeJobInItsLanguage) {
  PrinterStream pcl;
  EXPECT_EQ(test::PrintedBy(pcl, {"AB\x1B(", "s3BC"}), "page 1\n0,0 w36 --- AB\n0,72 w36 B-- C\n");
  EXPECT_EQ(pcl.Language(), PrinterLanguage::kPcl);

  PrinterStream escp;
  EXPECT_EQ(test::PrintedBy(escp, {"\x1B@\x1B", "EA"}), "page 1\n0,0 w36 B-- A\n");
  EXPECT_EQ(escp.Language(), PrinterLanguage::kEscp);

  // A PCL command in an ESC/P job is read by ESC/P's length rule: here it
  // takes the text for its data, and the job shows as one whose text
  // reaches no page.
  PrinterStream swallowed;
  EXPECT_EQ(test::PrintedBy(swallowed, {"\x1B@\x1B(s3BMiete\r\n"s}), "");
  EXPECT_TRUE(swallowed.Counts().TextLost());
}

// The IBM Proprinter's codes are read as ESC/P's relatives: its ESC : is
// 12 characters an inch, where Epson's ESC : NUL n NUL copies the ROM.
TEST(EscpInterpreter, IbmProprinterCodes) {
  EscpInterpreter ibm;
  EXPECT_EQ(test::PrintedBy(ibm, {"\x1B:AB\x12" "C\x1B:"s, "\x00\x00\x00" "D"s}),
            "page 1\n0,0 w30 --- AB\n0,60 w36 --- CD\n");
  EXPECT_EQ(ibm.TakeUnknown(), std::vector<std::string>{});
}

TEST(EscpInterpreter, UnknownCommandsAreNamedOnce) {
  EscpInterpreter printer;
  printer.Feed("\x1B~A\x1B(q\x01\x00\x05" "B\x1B~\x1B" "EC"s);
  EXPECT_EQ(printer.TakeUnknown(), (std::vector<std::string>{"ESC ~", "ESC (q<1><0>"}));
  printer.Finish();
  EXPECT_EQ(test::Describe(printer.TakePages()), "page 1\n0,0 w36 --- AB\n0,72 w36 B-- C\n");
  EXPECT_FALSE(printer.Counts().TextLost());
}

}  // namespace
}  // namespace qz::platform
