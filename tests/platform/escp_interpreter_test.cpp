// The virtual printer's reading of the printer stream: which text lands
// where on which page, in which style.
#include "platform/printer/escp_interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"
#include "printed_pages.h"

namespace qz::platform {
namespace {

using namespace std::string_literals;

// Builds a new interpreter on each call, so no style, margin or half-read sequence passes from one
// case to the next; within a call the strings reach the same printer in order.
std::string Printed(const std::vector<std::string>& sends, PrintArea area = {}) {
  EscpInterpreter printer(area);
  return test::PrintedBy(printer, sends);
}

// Makes the sends readable in a failure message: ESC becomes <1B>, and " | " marks where one send
// ends.
std::string Visible(const std::vector<std::string>& sends) {
  std::string out;
  for (const auto& s : sends) {
    // Taken as unsigned, a byte such as 0x84 stays 132 and prints as <84>; a negative char would
    // widen to a longer hex number.
    for (unsigned char c : s) {
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02X>", c);
        out += hex;
      }
    }
    out += " | ";
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> sends;
  const char* pages;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Printed(c.sends), c.pages) << c.name << ": " << Visible(c.sends);
  }
}

// 1/360 inch: pica cells are 36 wide, lines 1/6 inch are 60 high.
TEST(EscpInterpreter, TextLinesAndPages) {
  // The s suffix keeps the full length of a literal with a NUL inside; as a plain C string, the
  // case of the controls would end before \x7F and its B would never be sent. The default tab
  // stops follow from the cell width: 8 columns of 36 give 288, and 16 give 576.
  ExpectCases({
      {"lines", {"AB\r\nC"s}, "page 1\n0,0 w36 --- AB\n60,0 w36 --- C\n"},
      {"LF returns to the left margin too", {"AB\nC"s}, "page 1\n0,0 w36 --- AB\n60,0 w36 --- C\n"},
      {"CR overprints the line", {"AB\rC"s}, "page 1\n0,0 w36 --- AB\n0,0 w36 --- C\n"},
      {"form feed starts a page", {"A\fB"s}, "page 1\n0,0 w36 --- A\npage 2\n0,0 w36 --- B\n"},
      {"a final form feed leaves no empty page", {"A\r\n\f"s}, "page 1\n0,0 w36 --- A\n"},
      {"two form feeds eject a blank sheet", {"A\f\fB"s},
       "page 1\n0,0 w36 --- A\npage 2\npage 3\n0,0 w36 --- B\n"},
      {"nothing printed, no page", {"\x1B@\r\n"s}, ""},
      {"code page 437", {"\x84\x94\x81\xE1\x8E\x99\x9A \xC9\xCD\xBB\xB3\xDB"s},
       "page 1\n0,0 w36 --- äöüßÄÖÜ ╔═╗│█\n"},
      {"tab to every 8th column", {"A\tB\tC"s},
       "page 1\n0,0 w36 --- A\n0,288 w36 --- B\n0,576 w36 --- C\n"},
      {"backspace overprints", {"A\b_"s}, "page 1\n0,0 w36 --- A\n0,0 w36 --- _\n"},
      {"controls print nothing", {"\x07" "A\x00\x7F\x11\x13\x18" "B"s}, "page 1\n0,0 w36 --- AB\n"},
  });
}

TEST(EscpInterpreter, Styles) {
  // Literals are split after \x1B when a hex digit follows, because "\x1BE" would be read as one
  // longer escape. Widths are 360 divided by the pitch, in whole units: 30 for 12 cpi, 24 for 15,
  // 18 for 20, and 21 for 17. The argument of ESC ! is a set of bits: 0x29 is 0x01 elite, 0x08
  // bold and 0x20 double width, hence 2 * 30 = 60; 0xD0 is 0x80 underline, 0x40 italic and 0x10
  // double strike.
  ExpectCases({
      {"ESC E / ESC F bold", {"A\x1B" "EB\x1B" "FC"s},
       "page 1\n0,0 w36 --- A\n0,36 w36 B-- B\n0,72 w36 --- C\n"},
      {"ESC G / ESC H double strike shows bold", {"\x1BGA\x1BHB"s},
       "page 1\n0,0 w36 B-- A\n0,36 w36 --- B\n"},
      {"ESC 4 / ESC 5 italic", {"\x1B" "4A\x1B" "5B"s}, "page 1\n0,0 w36 -I- A\n0,36 w36 --- B\n"},
      {"ESC - 1 / ESC - 0 underline", {"\x1B-\x01" "A \x1B-\x00" "B"s},
       "page 1\n0,0 w36 --U A \n0,72 w36 --- B\n"},
      {"ESC - with digits", {"\x1B-1A\x1B-0B"s}, "page 1\n0,0 w36 --U A\n0,36 w36 --- B\n"},
      {"ESC - 2 double underline shows single", {"\x1B-\x02" "A\x1B-0B"s},
       "page 1\n0,0 w36 --U A\n0,36 w36 --- B\n"},
      {"ESC W 1 / ESC W 0 double width", {"\x1BW\x01" "AB\x1BW\x00" "C"s},
       "page 1\n0,0 w72 --- AB\n0,144 w36 --- C\n"},
      {"SO double width until the line ends", {"\x0E" "A\r\nB"s},
       "page 1\n0,0 w72 --- A\n60,0 w36 --- B\n"},
      {"DC4 ends SO", {"\x0E" "A\x14" "B"s}, "page 1\n0,0 w72 --- A\n0,72 w36 --- B\n"},
      {"SI condensed 17 cpi, DC2 back", {"\x0F" "AB\x12" "C"s},
       "page 1\n0,0 w21 --- AB\n0,42 w36 --- C\n"},
      {"elite 12, micron 15, pica 10 cpi", {"\x1BMA\x1BgB\x1BPC"s},
       "page 1\n0,0 w30 --- A\n0,30 w24 --- B\n0,54 w36 --- C\n"},
      {"condensed elite is 20 cpi", {"\x1BM\x0F" "A"s}, "page 1\n0,0 w18 --- A\n"},
      {"ESC ! elite, bold, double width", {"\x1B!\x29" "A"s}, "page 1\n0,0 w60 B-- A\n"},
      {"ESC ! italic, underline, double strike", {"\x1B!\xD0" "A\x1B!\x00" "B"s},
       "page 1\n0,0 w36 BIU A\n0,36 w36 --- B\n"},
      {"ESC ! condensed", {"\x1B!\x04" "A"s}, "page 1\n0,0 w21 --- A\n"},
      {"ESC @ resets every style", {"\x1B" "E\x1B" "4\x0F\x1B-\x01" "A\x1B@B"s},
       "page 1\n0,0 w21 BIU A\n0,21 w36 --- B\n"},
  });
}

TEST(EscpInterpreter, LineSpacingAndPageLength) {
  // ESC 3 with 0x14 feeds 20/180 inch, which is 40 units. ESC C fixes the page length when it
  // arrives: two lines at 1/8 inch make 90 units, and the later ESC 2 does not stretch them. B
  // would then start at 60 and end at 120, past the form, so it moves to page 2. With NUL, one
  // inch is 360 units, room for six lines of 60.
  ExpectCases({
      {"ESC 0 1/8 inch", {"\x1B" "0A\nB\nC"s},
       "page 1\n0,0 w36 --- A\n45,0 w36 --- B\n90,0 w36 --- C\n"},
      {"ESC 2 back to 1/6 inch", {"\x1B" "0A\n\x1B" "2B\nC"s},
       "page 1\n0,0 w36 --- A\n45,0 w36 --- B\n105,0 w36 --- C\n"},
      {"ESC 3 n: n/180 inch", {"\x1B" "3\x14" "A\nB"s}, "page 1\n0,0 w36 --- A\n40,0 w36 --- B\n"},
      {"ESC C n: page of n lines", {"\x1B" "C\x02" "A\nB\nC"s},
       "page 1\n0,0 w36 --- A\n60,0 w36 --- B\npage 2\n0,0 w36 --- C\n"},
      {"ESC C NUL n: page of n inches", {"\x1B" "C\x00\x01" "1\n2\n3\n4\n5\n6\n7"s},
       "page 1\n0,0 w36 --- 1\n60,0 w36 --- 2\n120,0 w36 --- 3\n180,0 w36 --- 4\n"
       "240,0 w36 --- 5\n300,0 w36 --- 6\npage 2\n0,0 w36 --- 7\n"},
      {"ESC C counts lines of the spacing in force", {"\x1B" "0\x1B" "C\x02\x1B" "2A\nB"s},
       "page 1\n0,0 w36 --- A\npage 2\n0,0 w36 --- B\n"},
  });
}

TEST(EscpInterpreter, MarginsAndPositions) {
  // Margins are fixed in the pitch in force when they are set: two elite columns are 60 units and
  // stay so after ESC P. ESC $ takes its low byte first, so 0A 00 is 10/60 inch, or 60 units. The
  // tab list ends at its NUL, and stops 2 and 5 lie at 72 and 180. After ESC J, as after LF, text
  // goes on at the left margin.
  ExpectCases({
      {"ESC l n: left margin in columns", {"\x1Bl\x05" "A\r\nB"s},
       "page 1\n0,180 w36 --- A\n60,180 w36 --- B\n"},
      {"left margin of elite columns", {"\x1BM\x1Bl\x02\x1BP" "A"s}, "page 1\n0,60 w36 --- A\n"},
      {"ESC Q n: a full line wraps", {"\x1BQ\x03" "ABCD"s},
       "page 1\n0,0 w36 --- ABC\n60,0 w36 --- D\n"},
      {"ESC $: absolute position in 1/60 inch", {"A\x1B$\x0A\x00" "B"s},
       "page 1\n0,0 w36 --- A\n0,60 w36 --- B\n"},
      {"ESC D sets tab stops", {"\x1B" "D\x02\x05\x00\tA\tB"s},
       "page 1\n0,72 w36 --- A\n0,180 w36 --- B\n"},
      {"ESC J feeds n/180 inch", {"A\x1BJ\x1E" "B"s}, "page 1\n0,0 w36 --- A\n60,0 w36 --- B\n"},
  });
}

TEST(EscpInterpreter, InternationalCharacterSet) {
  // The national set replaces only certain codes below 128; "#" is the same in both sets here, and
  // 0x84 is ä whichever set is chosen.
  ExpectCases({
      {"ESC R 2 Germany", {"\x1BR\x02[\\]{|}~@#"s}, "page 1\n0,0 w36 --- ÄÖÜäöüß§#\n"},
      {"ESC R 0 USA", {"\x1BR\x02\x1BR\x00[~"s}, "page 1\n0,0 w36 --- [~\n"},
      {"ESC @ back to USA", {"\x1BR\x02\x1B@|"s}, "page 1\n0,0 w36 --- |\n"},
      {"code page 437 above 127 stays", {"\x1BR\x02\x84"s}, "page 1\n0,0 w36 --- ä\n"},
  });
}

// What a real printer would not print either: no byte of these commands
// may come out as text.
TEST(EscpInterpreter, OtherSequencesAreSkippedWhole) {
  // The text after each sequence checks both ends of the skip: too few bytes taken would print
  // data, too many would swallow the A. Mode 0x27 has three bytes a column, so two columns are six
  // bytes. In ESC & the middle byte of each character's header is its width, 2 and then 1, giving
  // six and three bytes. Coded raster data must be unpacked to find its end: 32 dots are four
  // bytes, FE repeats X three times, and 00 brings one literal Y.
  ExpectCases({
      {"ESC x n (letter quality)", {"\x1Bx1A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC t n, ESC k n, ESC p n", {"\x1Bt1\x1BkA\x1BpB" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC S n / ESC T", {"\x1BS\x41" "A\x1BT" "B"s}, "page 1\n0,0 w36 --- AB\n"},
      {"ESC * bit image", {"\x1B*\x00\x03\x00" "XYZ" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC * 24-dot image, 3 bytes a column", {"\x1B*\x27\x02\x00" "XYZXYZ" "A"s},
       "page 1\n0,0 w36 --- A\n"},
      {"ESC K 8-dot image", {"\x1BK\x02\x00" "XY" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC ( extended command", {"\x1B(U\x01\x00\x0A" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC B vertical tabs up to NUL", {"\x1B" "B12\x00" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC & user-defined characters", {"\x1B&\x00" "AB\x00\x02\x00" "123456\x00\x01\x00" "789" "C"s},
       "page 1\n0,0 w36 --- C\n"},
      {"ESC . raster, plain", {"\x1B.\x00\x0A\x0A\x02\x08\x00" "XY" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"ESC . raster, run-length coded", {"\x1B.\x01\x0A\x0A\x01\x20\x00" "\xFE" "X" "\x00" "Y" "A"s},
       "page 1\n0,0 w36 --- A\n"},
      {"a command it does not know is two bytes", {"\x1B~A"s}, "page 1\n0,0 w36 --- A\n"},
      {"the example's initialisation",
       {"\x1B@\x1BR\x02\x1Bt\x01\x1B" "2\x1B" "CH\x1BQP\x1Bl\x05" "A"s}, "page 1\n0,180 w36 --- A\n"},
  });
}

TEST(EscpInterpreter, SequencesSplitAcrossSends) {
  // Any byte may be the last of a send, so a command, its arguments and its remaining data count
  // must outlive the call. The image case cuts the two-byte column count itself: 04 comes first,
  // 00 with the next send, and the four data bytes are spread over two sends. Plain text must not
  // start a new run at the border.
  ExpectCases({
      {"ESC E split", {"A\x1B"s, "EB"s}, "page 1\n0,0 w36 --- A\n0,36 w36 B-- B\n"},
      {"ESC - n split twice", {"\x1B"s, "-"s, "\x01" "C"s}, "page 1\n0,0 w36 --U C\n"},
      {"ESC C NUL n split", {"\x1B" "C"s, "\x00"s, "\x01" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"image data split", {"\x1B*\x00\x04"s, "\x00" "XY"s, "ZW" "A"s}, "page 1\n0,0 w36 --- A\n"},
      {"tab list split", {"\x1B" "D\x02"s, "\x05\x00\tA"s}, "page 1\n0,72 w36 --- A\n"},
      {"a run goes on across sends", {"AB"s, "CD"s}, "page 1\n0,0 w36 --- ABCD\n"},
  });
}

// Compares two readings of one stream, not a fixed result; what the pages should hold is settled
// by the cases above.
TEST(EscpInterpreter, ByteByByteGivesTheSamePagesAsOneSend) {
  std::string stream = "\x1B@\x1BR\x02\x1Bt\x01\x1B" "2\x1B" "CH\x1BQP\x1Bl\x05\r"s;
  stream += "\x1B" "E\x1BW\x01Titel\x1BW\x00\x1B" "F\r\n"s;
  for (int row = 0; row < 30; ++row) stream += "Zeile [\x84] \x1B-\x01____\x1B-\x00 \x0F" "klein\x12\r\n"s;
  // Five columns of image data that are all ESC: a reader that looked for commands inside the data
  // would lose its place here.
  stream += "\x1B*\x00\x05\x00" "\x1B\x1B\x1B\x1B\x1B" "\f\x1B@"s;
  std::vector<std::string> bytes;
  // The count-and-character constructor makes a string of length one even for the NUL bytes in the
  // stream.
  for (char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(Printed(bytes), Printed({stream}));
}

TEST(EscpInterpreter, LinesBeyondTheSheetGoOnTheNextPage) {
  // The sheet is 3 * 60 = 180 units high, so a fourth line would start at its lower edge. In the
  // second check the H after ESC C is the number 72, a form of 4320 units, and the sheet's height
  // still decides.
  const PrintArea threeLines{80 * kPicaWidth, 3 * kSixthInch};
  EXPECT_EQ(Printed({"1\n2\n3\n4"}, threeLines),
            "page 1\n0,0 w36 --- 1\n60,0 w36 --- 2\n120,0 w36 --- 3\npage 2\n0,0 w36 --- 4\n");
  // A form longer than the sheet still ends with the sheet.
  EXPECT_EQ(Printed({"\x1B" "CH1\n2\n3\n4"}, threeLines),
            "page 1\n0,0 w36 --- 1\n60,0 w36 --- 2\n120,0 w36 --- 3\npage 2\n0,0 w36 --- 4\n");
}

TEST(EscpInterpreter, TheLineEndsAtTheSheetsWidth) {
  // One more than the default area holds at pica, 80 cells of 36 units; the last x must wrap to
  // the next line and not be dropped.
  const std::string eightyOne(81, 'x');
  EXPECT_EQ(Printed({eightyOne}),
            "page 1\n0,0 w36 --- " + std::string(80, 'x') + "\n60,0 w36 --- x\n");
}

}  // namespace
}  // namespace qz::platform
