/*
 * Checks how a printer definition becomes control sequences and a device, and when sent bytes
 * arrive there. Single lines go through PrnParseLine, whose keyword and sequence PrnAssignKey then
 * stores. The fixture's tests take the whole way: they write QZ.PDF, call PrnOpen, send, flush or
 * close, and read back the files that stand for LPT1 and LPT2. Device, port number, line count and
 * code table are globals, so PrnInit has to run before another definition is tried. The last part
 * watches the moments at which gathered bytes must be written out.
 */
#include "print/prn.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/str.h"
#include "platform/console/print_console.h"
#include "platform/host/frame/program.h"
#include "test_support.h"

namespace qz {
namespace {

TEST(PrnParseLine, KeywordsAndSequences) {
  struct Case { std::string line; std::int16_t result; std::string keyword, sequence; };
  // Numbers are decimal or hexadecimal after '$', split by blanks or commas, and only the low byte
  // is kept: 256 becomes 00 and -1 becomes FF. A bad number gives 2 with the keyword kept but the
  // sequence empty, even though the 27 before it was good. Twelve numbers fit; a thirteenth gives
  // 1.
  const Case cases[] = {
      {"INIT1 27 64 /* Reset", 0, "INIT1", "\x1B@"},
      {"INIT1 27,64", 0, "INIT1", "\x1B@"},
      {"FETTAUS $1B $46", 0, "FETTAUS", "\x1B\x46"},
      {"X +27 256 -1 $ff", 0, "X", std::string("\x1B\x00\xFF\xFF", 4)},
      {"INIT2", 0, "INIT2", ""},
      {"   ", 0, "", ""},
      {"/* nur ein Kommentar", 0, "", ""},
      {"FETTEIN 27 X", 2, "FETTEIN", ""},
      {"FETTEIN 27 $", 2, "FETTEIN", ""},
      {"FETTEIN 99999999999", 2, "FETTEIN", ""},
      {"A 1 2 3 4 5 6 7 8 9 10 11 12", 0, "A", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"},
      {"A 1 2 3 4 5 6 7 8 9 10 11 12 13", 1, "", ""},
  };
  for (const auto& c : cases) {
    std::string keyword, sequence;
    EXPECT_EQ(PrnParseLine(c.line, keyword, sequence), c.result) << c.line;
    // For result 1 the test leaves open what the two outputs hold.
    if (c.result == 1) continue;
    EXPECT_EQ(keyword, c.keyword) << c.line;
    EXPECT_EQ(sequence, c.sequence) << c.line;
  }
}

TEST(PrnParseLine, NameSetsTheDeviceAndThePortFlag) {
  struct Case { std::string line; std::string device; bool notPort; };
  // Only the first word counts, cut to 12 characters, so SEHRLANGERNAME.TXT ends as SEHRLANGERNA.
  // LPT1 and LPT2 are ports; PRN and an empty name are not.
  const Case cases[] = {
      {"NAME LPT2", "LPT2", false}, {"NAME DRUCK.TXT", "DRUCK.TXT", true},
      {"NAME", "", true}, {"NAME LPT1 extra", "LPT1", false}, {"NAME PRN", "PRN", true},
      {"NAME SEHRLANGERNAME.TXT", "SEHRLANGERNA", true},
  };
  for (const auto& c : cases) {
    PrnInit();
    std::string keyword, sequence;
    ASSERT_EQ(PrnParseLine(c.line, keyword, sequence), 0) << c.line;
    EXPECT_EQ(PrnAssignKey(keyword, sequence), 0) << c.line;
    EXPECT_EQ(prnDevice, c.device) << c.line;
    EXPECT_EQ(prnNotPort, c.notPort) << c.line;
  }
}

TEST(PrnAssignKey, EveryKeywordAndTheCapitalUmlaut) {
  PrnInit();
  // In the DOS code pages 437 and 850, 99 hex is the capital O umlaut and 94 hex the small one.
  EXPECT_EQ(PrnAssignKey("SCH\x99N", "\x1Bx\x01"), 0);
  EXPECT_EQ(PrnCodeTable(PrnCode::kSchoen), "\x1Bx\x01");
  EXPECT_EQ(PrnAssignKey("SCH\x94N", "x"), 1) << "small umlaut is not the keyword";
  EXPECT_EQ(PrnAssignKey("FARBE", "x"), 1);
  EXPECT_EQ(PrnAssignKey("KURSIVAUS", "0123456789ABCDEF"), 0);
  EXPECT_EQ(PrnCodeTable(PrnCode::kKursivAus), "0123456789AB") << "cut to 12 bytes";
  for (const char* k : {"INIT1", "INIT2", "INIT3", "ZEILE", "SEITE", "RANDR", "RANDL", "REINIT", "ELITE", "PICA",
                        "NORMAL", "SCHMALEIN", "SCHMALAUS", "BREITEIN", "BREITAUS", "FETTEIN", "FETTAUS",
                        "DOPPELEIN", "DOPPELAUS", "HOCHEIN", "HOCHAUS", "TIEFEIN", "TIEFAUS", "UNTEREIN",
                        "UNTERAUS", "KURSIVEIN"}) {
    // Each keyword serves as its own sequence. The longest has 9 characters, so the cut to 12
    // bytes shortens none of them.
    EXPECT_EQ(PrnAssignKey(k, k), 0) << k;
    EXPECT_EQ(PrnCodeTable(PrnCodeOf(k)), std::string(k).substr(0, 12)) << k;
  }
}

class PrnOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both ports are files in the temporary directory, so a test can read exactly the bytes a
    // printer would have received.
    test::UseHost({{"QZ_DRIVE_C", dir_.Path()}, {"QZ_LPT1", dir_ / "lpt1.out"}, {"QZ_LPT2", dir_ / "lpt2.out"}},
                  dir_.Path());
    PrnInit();
  }
  void Definition(const std::string& text) { dir_.Write("QZ.PDF", text); }
  test::TempDir dir_;
};

TEST_F(PrnOpenTest, InitSequencesInOrderAndReinitAtClose) {
  // The lines are deliberately out of order, and init1 is in small letters. The bytes must still
  // leave as INIT1, INIT2, INIT3, ZEILE, SEITE, RANDR, RANDL: 1B 40, 02, 01, 03, 04, 05, 1B 6C 05.
  Definition("init1 27,64\r\nRANDL 27 108 5\r\nINIT3 1\r\nINIT2 2\r\nZEILE 3\r\nSEITE 4\r\nRANDR 5\r\nREINIT 9 9\r\n");
  PrnOpen("QZ.PDF");
  EXPECT_EQ(PrnResult(), 0);
  PrnFlush();
  EXPECT_FALSE(dir_.Exists("lpt1.out")) << "the device waits for the first sheet's bytes";
  PrnSendLine("");
  PrnSend("");
  EXPECT_EQ(PrnResult(), 0);
  PrnFlush();
  EXPECT_EQ(dir_.Read("lpt1.out"), "\x1B@\x02\x01\x03\x04\x05\x1Bl\x05\r\n");
  PrnClose();
  EXPECT_EQ(PrnResult(), 0);
  EXPECT_EQ(dir_.Read("lpt1.out"), "\x1B@\x02\x01\x03\x04\x05\x1Bl\x05\r\n\x09\x09");
}

TEST_F(PrnOpenTest, WithoutDefinitionLpt1AndNoSequences) {
  PrnOpen("QZ.PDF");
  EXPECT_EQ(PrnResult(), 0) << "the device opening replaces the file's code";
  PrnSendLine("x");
  PrnClose();
  EXPECT_EQ(dir_.Read("lpt1.out"), "x\r\n");
}

TEST_F(PrnOpenTest, FaultsStopTheReadingButLinesBeforeStay) {
  struct Case { std::string bad; };
  // One bad number, two unknown keywords and one line with too many numbers.
  for (const std::string bad : {"FETTEIN 27 X", "FARBE 1", "SCH\x94N 27 120", "A 1 2 3 4 5 6 7 8 9 10 11 12 13"}) {
    PrnInit();
    Definition("INIT1 65\r\n" + bad + "\r\nINIT2 66\r\nNAME LPT2\r\n");
    PrnOpen("QZ.PDF");
    EXPECT_EQ(PrnResult(), 0) << bad;
    EXPECT_EQ(prnDevice, "LPT1") << bad;
    PrnSend("x");
    PrnFlush();
    // 'A' is INIT1's 65. A 'B' would mean that INIT2 behind the fault was still read. The file
    // also starts anew at each opening, otherwise the second round would find "AxAx".
    EXPECT_EQ(dir_.Read("lpt1.out"), "Ax") << bad;
    PrnClose();
  }
}

TEST_F(PrnOpenTest, NamedPortAndNamedFile) {
  Definition("NAME LPT2\r\nINIT1 65\r\nREINIT 90\r\n");
  PrnOpen("QZ.PDF");
  // Port numbers count from zero, so LPT2 is 1; 255 marks a device that is not a port.
  EXPECT_EQ(prnPortNumber, 1);
  PrnSend("x");
  PrnClose();
  EXPECT_EQ(dir_.Read("lpt2.out"), "AxZ");

  PrnInit();
  Definition("NAME DRUCK.TXT\r\nINIT1 65\r\nREINIT 90\r\n");
  PrnOpen("QZ.PDF");
  EXPECT_EQ(prnPortNumber, 255);
  PrnSendLine("x");
  PrnClose();
  EXPECT_EQ(dir_.Read("DRUCK.TXT"), "x\r\n") << "no INIT and no REINIT for a file";
}

TEST_F(PrnOpenTest, TwoHundredLinesAreReadWholeAndOneMoreIsTooLong) {
  std::string lines;
  for (int i = 0; i < 199; ++i) lines += "INIT2 66\r\n";
  Definition(lines + "NAME LPT2\r\n");
  PrnOpen("QZ.PDF");
  EXPECT_EQ(prnLineCount, 200);
  EXPECT_EQ(prnPortNumber, 1);
  PrnClose();

  PrnInit();
  Definition(lines + "INIT1 65\r\nNAME LPT2\r\n");
  PrnOpen("QZ.PDF");
  EXPECT_EQ(prnLineCount, 201);
  EXPECT_EQ(prnPortNumber, 0) << "a definition of 201 lines leaves the port number";
  EXPECT_EQ(PrnResult(), 0);
  PrnClose();

  PrnInit();
  std::string huge;
  for (int i = 0; i < 10000; ++i) huge += "INIT1 65\r\n";
  Definition(huge);
  PrnOpen("QZ.PDF");
  EXPECT_EQ(prnLineCount, 201) << "reading stops after line 201";
  PrnClose();
}

TEST_F(PrnOpenTest, NotReadyPrinterOpensNothing) {
  // The directory "fehlt" does not exist, so the port's file cannot be created. PrnOpen reports
  // this at once, although a working device is only opened with the first bytes.
  test::UseHost({{"QZ_DRIVE_C", dir_.Path()}, {"QZ_LPT1", dir_ / "fehlt/lpt1.out"}}, dir_.Path());
  Definition("INIT1 65\r\n");
  PrnOpen("QZ.PDF");
  EXPECT_EQ(PrnResult(), kPrnNotReady);
  PrnSend("x");
  EXPECT_EQ(PrnResult(), 103) << "sends to a device that is not open fail";
  PrnClose();
  EXPECT_EQ(PrnResult(), kPrnNotReady);
}

// A run that sends no sheet (nothing matched) opens nothing: the file of
// the last print keeps its bytes, and no reset codes are sent.
TEST_F(PrnOpenTest, NothingSentLeavesTheDeviceUntouched) {
  dir_.Write("lpt1.out", "letzter Druck");
  Definition("INIT1 65\r\nREINIT 90\r\n");
  PrnOpen("QZ.PDF");
  EXPECT_EQ(PrnResult(), 0);
  platform::ConWriteLine("");  // a message: the gathered sends are written before it
  PrnClose();
  EXPECT_EQ(PrnResult(), 0);
  // Neither INIT1's 'A' nor REINIT's 'Z' was written, and the old text was not truncated.
  EXPECT_EQ(dir_.Read("lpt1.out"), "letzter Druck");
}

TEST_F(PrnOpenTest, EmptyDefinitionNameOpensTheDefaultDevice) {
  PrnOpen("");
  EXPECT_EQ(PrnResult(), 0);
  PrnSendLine("x");
  PrnClose();
  EXPECT_EQ(dir_.Read("lpt1.out"), "x\r\n");
}

TEST(PrnStripComment, CutsAtTheFirstMarker) {
  std::string s = "A /* b /* c";
  // The cut goes from the first marker to the end of the string and keeps the blank before it; a
  // slash and a star with a blank between them are no marker.
  PrnStripComment(s);
  EXPECT_EQ(s, "A ");
  s = "A / * b";
  PrnStripComment(s);
  EXPECT_EQ(s, "A / * b");
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A key that comes when it is read, after the test has looked at the printer.
class KeyAfterLook : public platform::KeySource {
 public:
  explicit KeyAfterLook(std::function<void()> look) : look_(std::move(look)) {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override {
    // Looking before the key is returned shows the file as it stands while the program is still
    // waiting.
    look_();
    return 'J';
  }

 private:
  std::function<void()> look_;
};

// Sends may be gathered into fewer writes, but every byte is at the device
// before a line is shown, before a key is waited for and before the end.
TEST_F(PrnOpenTest, SendsReachTheDeviceBeforeEveryMessageKeyWaitAndEnd) {
  PrnOpen("");
  PrnSend("Kopf");
  platform::ConWriteLine("");
  EXPECT_EQ(dir_.Read("lpt1.out"), "Kopf");
  PrnSendLine("Zeile");
  std::string seen;
  platform::ConSetKeySource(std::make_unique<KeyAfterLook>([&] { seen = dir_.Read("lpt1.out"); }));
  EXPECT_EQ(platform::ConReadKey('N'), 'J');
  // The key source holds references to `seen` and the fixture, so it must be gone before they are.
  platform::ConSetKeySource(nullptr);
  EXPECT_EQ(seen, "Kopf" "Zeile\r\n");
  PrnSend("\f");
  // Nothing may stay gathered here: the child process below could otherwise write these bytes a
  // second time.
  PrnFlush();
  EXPECT_EQ(dir_.Read("lpt1.out"), "Kopf" "Zeile\r\n\f");
  // EXPECT_EXIT runs the block in a child process, so ProgramExit ends only that one. The parent
  // then finds "Ende" in the file, though the block neither flushed nor closed the printer.
  EXPECT_EXIT(
      {
        PrnSend("Ende");
        platform::ProgramExit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir_.Read("lpt1.out"), "Kopf" "Zeile\r\n\fEnde");
}

}  // namespace
}  // namespace qz
