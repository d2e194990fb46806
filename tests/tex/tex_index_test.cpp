// The line index and reading texts: the text format, block boundaries,
// the limits of the index and of a file, and several open files.
#include <gtest/gtest.h>

#include "tex/tex_internal.h"
#include "tex_fixture.h"

namespace qz {
namespace {

using test::NumberedLines;
using test::NumberedTexts;
using test::ReadAll;
using test::TexTest;
using Texts = std::vector<std::string>;

// A string of its own rather than an escape inside the literals: a hex escape takes in every hex
// digit that follows, so "\x1AB" would be one character and not Ctrl-Z and B.
const std::string kZ = "\x1A";

// Twenty lines of 100 characters with CR LF: the next byte is at 2040,
// eight bytes before the end of block 0.
std::string Filler() { return NumberedLines(20, 100); }
Texts FillerTexts() { return NumberedTexts(20, 100); }
// The expected texts for bytes that begin with Filler(): its twenty texts first, then the ones a
// boundary case adds. A fault that loses or splits a filler line therefore shows up too.
Texts FillerAnd(const Texts& more) {
  Texts t = FillerTexts();
  t.insert(t.end(), more.begin(), more.end());
  return t;
}

// One input file and the texts it must give; `what` labels the failure message.
struct FormatCase {
  const char* what;
  std::string bytes;
  Texts texts;
};

// Makes file bytes readable in a failure message: anything outside 32..126 becomes its hex code,
// so CR LF shows as <0D><0A>. The loop variable is unsigned because a signed 0x94 would be
// negative and print with leading FFs. Results over 120 characters keep only 60 at each end, which
// still shows the file end that most boundary cases are about.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out.size() > 120 ? out.substr(0, 60) + "..." + out.substr(out.size() - 60) : out;
}

// Runs every case through a freshly started library, so nothing carries over from the case before.
// It needs its own drive and start calls because the plain TEST callers have no fixture. The load
// mode is set between TexInit and TexOpen, so the file is opened under the mode being tested.
void ExpectTexts(const std::vector<FormatCase>& cases, std::uint8_t mode) {
  test::TempDir dir;
  test::UseHost({{"QZ_DRIVE_C", dir.Path()}}, dir.Path());
  for (const FormatCase& c : cases) {
    TexStart();
    TexReportOff();
    TexInit();
    dir.Write("T.TEX", c.bytes);
    TexSetLoadMode(mode);
    std::int16_t n = 0;
    TexOpen("T.TEX", n);
    // A failed open leaves this function at once, skipping the remaining cases, since counts and
    // texts would mean nothing without an open file.
    ASSERT_EQ(TexResult(), 0) << c.what;
    EXPECT_EQ(TexTextCount(), static_cast<int>(c.texts.size())) << c.what << ": " << Printable(c.bytes);
    EXPECT_EQ(ReadAll(), c.texts) << c.what << ": " << Printable(c.bytes);
    EXPECT_EQ(TexResult(), 0) << c.what;
  }
  TexStart();
}

// Built once and shared by the disk and the memory test, so both modes must give identical texts.
// The boundary cases rest on Filler() ending at 20 * 102 = 2040: seven letters then fill bytes
// 2040..2046, the CR is byte 2047 and the LF opens block 1. Changing the filler's line count or
// width moves all of them off the boundary.
const std::vector<FormatCase>& FormatCases() {
  static const std::vector<FormatCase> cases = {
      {"two lines", "A\r\nB\r\n", {"A", "B"}},
      {"Ctrl-Z after the last line end adds nothing", "A\r\nB\r\n" + kZ, {"A", "B"}},
      {"unterminated last line is no text", "A\r\nB", {"A"}},
      {"Ctrl-Z ends the last line", "A\r\nB" + kZ, {"A", "B"}},
      {"empty file", "", {}},
      {"only Ctrl-Z", kZ, {""}},
      {"empty lines", "\r\n\r\nX\r\n", {"", "", "X"}},
      {"LF alone ends a line, its last character kept", "AB\nCD\n\nE\n", {"AB", "CD", "", "E"}},
      {"CR LF and LF alone in one file", "AB\r\nCD\nEF\r\n", {"AB", "CD", "EF"}},
      {"only the CR before an LF goes", "A\rB\n\r\nC" + kZ + "\n\r\r\n", {"A\rB", "", "C" + kZ, "\r"}},
      {"Ctrl-Z ends a last line after LF-only lines", "AB\nCD" + kZ, {"AB", "CD"}},
      {"255 characters ended by LF alone", std::string(255, 'L') + "\nN\n", {std::string(255, 'L'), "N"}},
      {"256 characters ended by LF alone", std::string(256, 'L') + "\nN\n", {std::string(255, 'L'), "N"}},
      {"Ctrl-Z inside the file is a character", "A" + kZ + "B\r\n", {"A" + kZ + "B"}},
      {"backslash-star comment keeps the blanks", "Name \\* remark\r\n", {"Name "}},
      {"slash-star comment trims the blanks", "Name  /* remark\r\n", {"Name"}},
      {"backslash-star is looked for first", "a/*b\\*c\r\n", {"a/*b"}},
      {"a comment line keeps its number", "\\* head\r\n/* more\r\nX\r\n", {"", "", "X"}},
      {"tab at the start", "\tX\r\n", {"        X"}},
      {"tabs measured on the expanded text", "ab\tc\t\td\r\n", {"ab" + std::string(6, ' ') + "c" + std::string(15, ' ') + "d"}},
      {"tabs before the comment search", "\t/* c\r\n", {""}},
      {"long line keeps its first 255 characters", std::string(300, 'L') + "\r\nN\r\n", {std::string(255, 'L'), "N"}},
      {"tabs cut at 255", std::string(250, 'a') + "\tb\r\n", {std::string(250, 'a') + std::string(5, ' ')}},
      {"code page 437 bytes pass", "Gr\x94\xE1" "e\r\n", {"Gr\x94\xE1" "e"}},
      // Block boundaries: the filler ends at 2040.
      {"CR as byte 2047 of block 0, its LF as byte 0 of block 1", Filler() + "ABCDEFG\r\nNEXT\r\n",
       FillerAnd({"ABCDEFG", "NEXT"})},
      {"LF as byte 2047 of block 0", Filler() + "ABCDEF\r\nNEXT\r\n", FillerAnd({"ABCDEF", "NEXT"})},
      {"line from block 0 into block 1", Filler() + "ABCDEFGHIJKL\r\nNEXT\r\n", FillerAnd({"ABCDEFGHIJKL", "NEXT"})},
      {"line end after the boundary", Filler() + "ABCDEFGH\r\nNEXT\r\n", FillerAnd({"ABCDEFGH", "NEXT"})},
      {"exactly 2048 bytes ending in LF", Filler() + "ABCDEF\r\n", FillerAnd({"ABCDEF"})},
      {"exactly 2048 bytes without a line end", Filler() + "ABCDEFGH", FillerTexts()},
      {"Ctrl-Z at offset 2045", Filler() + "ABCDE" + kZ, FillerAnd({"ABCDE"})},
      {"Ctrl-Z at offset 2046", Filler() + "ABCDEF" + kZ, FillerAnd({"ABCDEF"})},
      {"Ctrl-Z at offset 2047", Filler() + "ABCDEFG" + kZ, FillerAnd({"ABCDEFG"})},
      {"Ctrl-Z as byte 0 of block 1", Filler() + "ABCDEFGH" + kZ, FillerAnd({"ABCDEFGH"})},
      {"Ctrl-Z as byte 0 of block 1 after an LF", Filler() + "ABCDEF\r\n" + kZ, FillerAnd({"ABCDEF"})},
      {"LF alone as byte 2047 of block 0", Filler() + "ABCDEFG\nNEXT\n", FillerAnd({"ABCDEFG", "NEXT"})},
      {"LF alone as byte 0 of block 1", Filler() + "ABCDEFGH\nNEXT\n", FillerAnd({"ABCDEFGH", "NEXT"})},
      {"LF alone, line from block 0 into block 1", Filler() + "ABCDEFGHIJ\nNEXT\n", FillerAnd({"ABCDEFGHIJ", "NEXT"})},
      {"text right after the boundary", Filler() + "ABCDEF\r\nX\r\nY" + kZ, FillerAnd({"ABCDEF", "X", "Y"})},
  };
  return cases;
}

TEST(TexFormat, TextsFollowTheLineRulesFromDisk) { ExpectTexts(FormatCases(), kTexFromDisk); }

// The same table again with the file held in memory; a case failing in only one of the two tests
// points to that mode's way of fetching bytes.
TEST(TexFormat, TextsFollowTheLineRulesFromMemory) { ExpectTexts(FormatCases(), kTexInMemory); }

// Fixes the packing: byte 0 holds the low eight bits of the block, byte 1 the block's high four
// bits above the offset's high four, byte 2 the offset's low eight. So 0xABC and 0x7FF give BC,
// A7, FF.
TEST_F(TexTest, EntriesAreThreeBytesOfTwelveBitBlockAndOffset) {
  tex_detail::WriteEntry(0xABC, 0x7FF);
  tex_detail::WriteEntry(0x001, 0x000);
  const unsigned char* bytes = tex_detail::Tex().lineIndex.data();
  EXPECT_EQ(bytes[0], 0xBC);
  EXPECT_EQ(bytes[1], 0xA7);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[4], 0x00);
  EXPECT_EQ(bytes[5], 0x00);
  // `fill` is the number of the next free entry, counted from 1: two writes take it from 1 to 3.
  // ReadEntry counts from 1 as well, while the byte array starts at 0.
  EXPECT_EQ(tex_detail::Tex().fill, 3);
  const tex_detail::IndexEntry e = tex_detail::ReadEntry(1);
  EXPECT_EQ(e.block, 0xABCu);
  EXPECT_EQ(e.offset, 0x7FFu);
}

TEST_F(TexTest, IndexingRecordsTheStartOfEveryLine) {
  // Line 2 starts at 4933 = block 2, offset 0x345; line 3 after the LF
  // that is byte 2047 of block 3 (position 8191).
  std::string bytes = std::string(4931, 'x') + "\r\n";
  // Pads with y up to size 8190, so the CR is byte 8190 and the LF byte 8191. Z then starts at
  // 8192, which is block 4, offset 0.
  bytes += std::string(8191 - 1 - bytes.size(), 'y') + "\r\n" + "Z\r\n";
  ASSERT_EQ(Open("A.TEX", bytes), 1);
  const unsigned char* idx = tex_detail::Tex().lineIndex.data();
  // Three texts take four entries: the last marks where a further line would start, here 8195 =
  // block 4, offset 3. A file of n texts thus uses n + 1 entries, which the base, fill and limit
  // numbers in the later tests count on.
  const std::vector<unsigned char> want = {0x00, 0x00, 0x00, 0x02, 0x03, 0x45, 0x04, 0x00, 0x00, 0x04, 0x00, 0x03};
  EXPECT_EQ(std::vector<unsigned char>(idx, idx + want.size()), want);
  EXPECT_EQ(TexTextCount(), 3);
  EXPECT_EQ(tex_detail::Slot(1).base, 0);
  EXPECT_EQ(tex_detail::Tex().fill, 5);
}

TEST_F(TexTest, EmptyFileHasNoTextsAndReadsAsAnEmptyLine) {
  Open("A.TEX", "");
  EXPECT_EQ(TexTextCount(), 0);
  TexSelectText(1);
  EXPECT_EQ(TexResult(), kTexInvalidTextNumber);
  // The old content shows that the read really empties the string and does not just leave it
  // alone.
  std::string line = "keep";
  TexReadLine(line);
  EXPECT_EQ(TexResult(), 0);
  EXPECT_EQ(line, "");
}

TEST_F(TexTest, SelectRefusesNumbersOutsideTheFileAndKeepsTheCurrentOne) {
  Open("A.TEX", "a\r\nb\r\nc\r\n");
  // Text 2 rather than 1, so that a refused number falling back to the first text would be
  // noticed.
  TexSelectText(2);
  for (int n : {0, -1, 4, 70000}) {
    TexSelectText(n);
    EXPECT_EQ(TexResult(), kTexInvalidTextNumber) << n;
  }
  std::string line;
  TexReadLine(line);
  EXPECT_EQ(line, "b");
}

TEST_F(TexTest, ReadingOnAfterTheLastTextReturnsItAgain) {
  Open("A.TEX", "a\r\nb\r\n");
  std::string line;
  for (const char* want : {"a", "b", "b", "b"}) {
    TexReadLine(line);
    EXPECT_EQ(line, want);
  }
  // The current number stops at the last text instead of moving to 3, which is why "b" keeps
  // coming back.
  EXPECT_EQ(tex_detail::Slot(1).current, 2);
}

// Both files have a block 0, so a buffered block has to be told apart by its file as well as its
// number; otherwise file 2 would show texts filled with 'a'.
TEST_F(TexTest, SecondFileDoesNotDisturbTheFirstsTexts) {
  Open("A.TEX", NumberedLines(100, 50, 'a'));
  std::string line;
  TexSelectText(3);
  TexReadLine(line);  // block 0 of file 1 now in the buffer
  Open("B.TEX", NumberedLines(100, 50, 'b'));
  EXPECT_EQ(ReadAll(), NumberedTexts(100, 50, 'b'));
  TexSelectFile(1);
  EXPECT_EQ(ReadAll(), NumberedTexts(100, 50, 'a'));
  TexSelectFile(2);
  TexSelectText(1);
  TexReadLine(line);
  EXPECT_EQ(line, NumberedTexts(1, 50, 'b')[0]);
  EXPECT_EQ(TexResult(), 0);
}

TEST_F(TexTest, TenOpenFilesEachReadTheirOwnTexts) {
  for (int i = 1; i <= 10; ++i) Open("F" + std::to_string(i) + ".TEX", NumberedLines(50 * i, 30, static_cast<char>('a' + i)));
  ASSERT_EQ(TexResult(), 0);
  for (int i = 10; i >= 1; --i) {
    TexSelectFile(i);
    EXPECT_EQ(ReadAll(), NumberedTexts(50 * i, 30, static_cast<char>('a' + i))) << "file " << i;
  }
  // Random access across the files: file i's text k starts with k.
  for (int round = 0; round < 200; ++round) {
    const int i = round % 10 + 1;
    // Keeps k within 1..50 * i while jumping about: round 47 gives file 8 and 1739 % 400 + 1 =
    // text 140. The file changes every round, so no read can lean on the one before.
    const int k = (round * 37) % (50 * i) + 1;
    TexSelectFile(i);
    TexSelectText(k);
    std::string line;
    TexReadLine(line);
    EXPECT_EQ(line, NumberedTexts(k, 30, static_cast<char>('a' + i))[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(TexResult(), 0);
}

TEST_F(TexTest, ClosingTheFirstOfTwoMovesTheSecondsEntriesDown) {
  Open("A.TEX", NumberedLines(300, 20, 'a'));
  Open("B.TEX", NumberedLines(200, 20, 'b'));
  ASSERT_EQ(tex_detail::Slot(2).base, 301);
  const unsigned char* idx = tex_detail::Tex().lineIndex.data();
  // File 1 holds entries for 300 texts plus its end, so file 2 occupies array places 301..501. The
  // bytes are copied before the close overwrites them; `idx` is used again afterwards, so the
  // index must keep its storage in place.
  const std::vector<unsigned char> second(idx + 3 * 301, idx + 3 * 502);
  TexClose(1);
  EXPECT_EQ(TexResult(), 0);
  EXPECT_EQ(tex_detail::Slot(2).base, 0);
  EXPECT_EQ(tex_detail::Tex().fill, 202);
  EXPECT_EQ(std::vector<unsigned char>(idx, idx + 3 * 201), second);
  EXPECT_EQ(TexCurrentFile(), 2);
  EXPECT_EQ(ReadAll(), NumberedTexts(200, 20, 'b'));
  EXPECT_EQ(Open("C.TEX", "c\r\n"), 1);
  // The new file takes the free number 1 but its entries go behind those of file 2. The order of
  // file numbers is therefore not the order in the index, and code that moves entries must go by
  // `base`.
  EXPECT_EQ(tex_detail::Slot(1).base, 201);
  EXPECT_EQ(ReadAll(), Texts{"c"});
}

TEST_F(TexTest, ClosingTheMiddleOfThreeShiftsOnlyTheLaterFile) {
  Open("A.TEX", NumberedLines(10, 20, 'a'));
  Open("B.TEX", NumberedLines(20, 20, 'b'));
  Open("C.TEX", NumberedLines(30, 20, 'c'));
  TexClose(2);
  EXPECT_EQ(tex_detail::Slot(1).base, 0);
  // File 3 started at 11 + 21 = 32 and moves down by the 21 entries of file 2; file 1 lies before
  // the gap and stays.
  EXPECT_EQ(tex_detail::Slot(3).base, 11);
  TexSelectFile(1);
  EXPECT_EQ(ReadAll(), NumberedTexts(10, 20, 'a'));
  TexSelectFile(3);
  EXPECT_EQ(ReadAll(), NumberedTexts(30, 20, 'c'));
  EXPECT_EQ(TexResult(), 0);
}

TEST_F(TexTest, AFileAloneHoldsAtMost9998Texts) {
  struct Case {
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {NumberedLines(9998, 3), 0},
      {NumberedLines(9997, 3) + "end" + kZ, 0},
      {NumberedLines(9999, 3), kTexFileTooLarge},
      {NumberedLines(9998, 3) + "end" + kZ, kTexFileTooLarge},
  };
  for (const Case& c : cases) {
    // Empties the index of the file the previous case left open; without it the second case would
    // already find too little room.
    TexClose(0);
    std::int16_t n = Open("A.TEX", c.bytes);
    EXPECT_EQ(TexResult(), c.code) << c.bytes.size() << " bytes";
    if (c.code == 0) {
      EXPECT_EQ(TexTextCount(), 9998);
      TexSelectText(9998);
      std::string line;
      TexReadLine(line);
      // Width 3 cuts the number 9998 to "999"; the file ended by Ctrl-Z has "end" as its last text
      // instead.
      EXPECT_EQ(line.substr(0, 3), c.bytes.back() == '\n' ? "999" : "end");
    } else {
      // A refused file still gets a number back, but its slot is closed and the entries written so
      // far are given up.
      EXPECT_EQ(tex_detail::Slot(n).open, 0);
      EXPECT_EQ(tex_detail::Tex().fill, 1);
    }
  }
}

TEST_F(TexTest, TheSharedIndexLimitsAllOpenFilesTogether) {
  Open("A.TEX", NumberedLines(100, 5, 'a'));  // entries 1..101
  Open("B.TEX", NumberedLines(9898, 3));      // would write entry 10000
  EXPECT_EQ(TexResult(), kTexFileTooLarge);
  EXPECT_EQ(tex_detail::Tex().fill, 102);
  TexSelectFile(1);
  EXPECT_EQ(ReadAll(), NumberedTexts(100, 5, 'a'));
  // Entries 102..9999 hold 9897 texts and the end, leaving `fill` at 10000. One text more would
  // need entry 10000, which is refused even though the file would fit alone.
  EXPECT_EQ(Open("B.TEX", NumberedLines(9897, 3)), 2);
  EXPECT_EQ(TexResult(), 0);
  EXPECT_EQ(TexTextCount(), 9897);
  EXPECT_EQ(tex_detail::Tex().fill, 10000);
  TexSelectFile(1);
  EXPECT_EQ(ReadAll(), NumberedTexts(100, 5, 'a'));
}

TEST_F(TexTest, AFileMayHaveAtMost2047BlocksLessOneByte) {
  // 8384 lines of 500 bytes, then 255 bytes ending in Ctrl-Z at position
  // 4,192,254: offset 2046 of block 2046.
  const std::string most = NumberedLines(8384, 498) + std::string(254, 't') + kZ;
  ASSERT_EQ(most.size(), 4'192'255u);
  std::int16_t n = Open("A.TEX", most);
  ASSERT_EQ(TexResult(), 0);
  EXPECT_EQ(TexTextCount(), 8385);
  // Entry 8386 is the end mark after 8385 texts. It lies two bytes past the Ctrl-Z, as if CR LF
  // stood there: 4,192,254 + 2 = 4,192,256 = 2047 * 2048.
  const unsigned char* end = tex_detail::Tex().lineIndex.data() + 3 * (8386 - 1);
  EXPECT_EQ(std::vector<unsigned char>(end, end + 3), (std::vector<unsigned char>{0xFF, 0x70, 0x00}))
      << "block 2047, offset 0";
  TexSelectText(8385);
  std::string line;
  TexReadLine(line);
  EXPECT_EQ(line, std::string(254, 't'));
  TexSelectText(8384);
  TexReadLine(line);
  EXPECT_EQ(line, "8384" + std::string(251, 'x')) << "cut at 255 characters";
  TexClose(n);

  // One byte more makes exactly 2047 full blocks, which is refused. The first file is closed
  // beforehand, so the size alone is the cause and `fill` must return to 1.
  Open("B.TEX", most + "u");
  EXPECT_EQ(TexResult(), kTexFileTooLarge);
  EXPECT_EQ(tex_detail::Tex().fill, 1);
}

TEST_F(TexTest, ReadErrorInReadLineLeavesTheLineAndTheNumber) {
  Open("A.TEX", NumberedLines(200, 40));
  std::string line = "keep";
  // Text 150 starts at 149 * 42 = 6258, which is block 3, offset 114.
  TexSelectText(150);  // in block 2, not in the buffer
  {
    // Puts the real calls back at the closing brace, so the second TexReadLine can succeed. That
    // retry also shows that the failed block was not taken as buffered.
    platform::ScopedSys sys;
    test::FailReads();
    TexReadLine(line);
  }
  EXPECT_EQ(TexResult(), platform::kReadError);
  EXPECT_EQ(line, "keep");
  EXPECT_EQ(tex_detail::Slot(1).current, 150);
  TexReadLine(line);
  EXPECT_EQ(line, NumberedTexts(150, 40)[149]);
}

TEST_F(TexTest, ConsecutiveTextsInOneBlockReadTheDiskOnce) {
  Open("A.TEX", NumberedLines(200, 20));
  // Static so that the lambda can count without a capture; set to 0 separately because it keeps
  // its value when the test is repeated in one process.
  static int reads = 0;
  reads = 0;
  {
    platform::ScopedSys sys;
    sys->read = [](int fd, void* buf, std::size_t n) -> ssize_t {
      ++reads;
      return ::read(fd, buf, n);
    };
    TexSelectText(1);
    std::string line;
    // Each line takes 22 bytes, so 93 of them end at 2046. Text 94 would run into block 1 and cost
    // a second read.
    for (int i = 0; i < 93; ++i) TexReadLine(line);  // texts 1..93 lie in block 0
  }
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace qz
