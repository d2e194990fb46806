// The page header as the user sees it on paper: qzprint run as a process
// under a stopped clock, its printer output compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace qz {
namespace {

using test::Env;
using test::RunResult;
using test::TempDir;

const char* const kFaketime = "/usr/bin/faketime";
// Monday, 5 March 1990, 9:07:03.47 local time.
const char* const kPrintTime = "1990-03-05 09:07:03.47";

const std::string kCrLf = "\r\n";
const std::string kInit = "\x1b@";
// The literal is split because E is a hexadecimal digit and would otherwise be taken into the
// escape. The same holds for F below.
const std::string kBoldOn = "\x1b" "E";
const std::string kBoldOff = "\x1b" "F";
const std::string kUnderOn = std::string("\x1b-\x01");
// The zero byte is appended separately, since a string built from a plain literal would end before
// it.
const std::string kUnderOff = std::string("\x1b-") + '\0';
const std::string kWideOn = std::string("\x1bW\x01");

// The codes match the constants above, for example 27 69 is kBoldOn. INIT1 and REINIT are the same
// bytes, so kInit frames the expected output at both ends.
const std::string kDefinition =
    "NAME LPT1\r\n"
    "INIT1     27 64      /* ESC @\r\n"
    "REINIT    27 64\r\n"
    "FETTEIN   27 69\r\n"
    "FETTAUS   27 70\r\n"
    "UNTEREIN  27 45 1\r\n"
    "UNTERAUS  27 45 0\r\n"
    "BREITEIN  27 87 1\r\n";

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + kCrLf;
  return out;
}

// The 22 rows of a sheet whose only line is 'Miete [  450,00]': its field
// becomes eight underscores in columns 8 to 15, every row is 75 wide.
std::string MieteRows() {
  // Both brackets print as blanks: six characters of text, one blank, eight underscores and 60
  // blanks make 75 columns.
  std::string rows = "Miete  ________" + std::string(60, ' ') + kCrLf;
  for (int r = 2; r <= 22; ++r) rows += std::string(75, ' ') + kCrLf;
  return rows;
}

class QzprintHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so a missing tool is not reported
    // as wrong output.
    ASSERT_EQ(::access(kFaketime, X_OK), 0) << "faketime is missing: run scripts/deps.sh";
    dir_.Write("QZ.PDF", kDefinition);
  }

  // Runs qzprint with `args` at the stopped print time; the printer output.
  std::string Run(const std::vector<std::string>& args) {
    const Env env = {
        {"QZ_DRIVE_C", dir_.Path()},
        {"QZ_LPT1", dir_ / "LPT1.PRN"},
        {"TZ", "UTC"},
        // The clock library comes before the sanitizer runtime in the
        // sanitizer build; that is wanted here.
        {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
    };
    std::vector<std::string> all = {"-f", kPrintTime, test::BinPath("qzprint")};
    all.insert(all.end(), args.begin(), args.end());
    // The result is kept in the fixture because a test may also check the screen output, while the
    // return value is the printer output alone.
    result_ = test::RunProgram(kFaketime, all, env, dir_.Path());
    EXPECT_EQ(result_.exitCode, 0) << result_.err;
    return dir_.Read("LPT1.PRN");
  }

  TempDir dir_;
  RunResult result_;
};

TEST_F(QzprintHeader, EveryPlaceholderStyleCodeCommentAndTab) {
  dir_.Write("HAUSHALT.KLK", Lines({"Haushalt", "Miete [  450,00]"}));
  // The first two lines are not printed; they define the date and time texts for @VAR1 and @VAR2.
  // @VAR3 is the sheet's name and @VAR4 its title. The tab advances to column 8, and numbers
  // without a value print as five blanks.
  dir_.Write("QZ.HDF", Lines({
                           "@DN, @DD. @MN @YYYY/* Datum",
                           "@HH:@MM:@SS,@HS/* Zeit mit Hundertsteln",
                           "@B@F@VAR4@f  /* Titel breit und fett",
                           "Datei:\t@VAR3    @UDatum:@u @VAR1                  Zeit: @VAR2",
                           "[@VAR5][@var6]",
                           "",
                           "Ende @X nicht gedruckt",
                           "nie gedruckt",
                       }));
  const std::string expected =
      kInit + "\r" +
      kWideOn + kBoldOn + "Haushalt                        " + kBoldOff + kCrLf +
      "Datei:  HAUSHALT " + kUnderOn + "Datum:" + kUnderOff + " Montag, 05. M\x84rz 1990  Zeit: 09:07:03,47" + kCrLf +
      "[     ][     ]" + kCrLf +
      kCrLf +
      "Ende " +
      MieteRows() + "\f" + kInit;
  EXPECT_EQ(Run({"HAUSHALT"}), expected);
  EXPECT_NE(result_.out.find("C:\\HAUSHALT.KLK  --> wird gedruckt"), std::string::npos) << result_.out;
}

TEST_F(QzprintHeader, HeaderFileOfSeventyLinesPrintsSixtyFiveHeaderLines) {
  dir_.Write("HAUSHALT.KLK", Lines({"Haushalt", "Miete [  450,00]"}));
  std::vector<std::string> lines = {"@DD.@MM.@YY", "@hH:@MM"};
  std::string header;
  for (int i = 3; i <= 70; ++i) {
    lines.push_back("Zeile " + std::to_string(i) + " @VAR2 @VAR1");
    if (i <= 67) header += "Zeile " + std::to_string(i) + "  9:07 05.03.90" + kCrLf;
  }
  dir_.Write("QZ.HDF", Lines(lines));
  EXPECT_EQ(Run({"HAUSHALT"}), kInit + "\r" + header + MieteRows() + "\f" + kInit);
}

TEST_F(QzprintHeader, EachSheetGetsItsOwnHeader) {
  dir_.Write("A.KLK", Lines({"Erstes Blatt", "Miete [  450,00]"}));
  dir_.Write("B.KLK", Lines({"Zweites Blatt", "Miete [  450,00]"}));
  dir_.Write("QZ.HDF", Lines({"@DD.@MM.", "@HH:@MM", "@VAR3: @VAR4|"}));
  auto page = [](const std::string& name, const std::string& title) {
    // The one-letter name fills the five columns of its tag.
    return "\r" + name + "    : " + title + kCrLf + MieteRows() + "\f";
  };
  // The initial and closing sequences frame the whole run and are not repeated between sheets.
  EXPECT_EQ(Run({"*"}), kInit + page("A", "Erstes Blatt") + page("B", "Zweites Blatt") + kInit);
}

TEST_F(QzprintHeader, MissingOrShortHeaderFileStillPrintsTheRows) {
  dir_.Write("HAUSHALT.KLK", Lines({"Haushalt", "Miete [  450,00]"}));
  EXPECT_EQ(Run({"HAUSHALT"}), kInit + MieteRows() + "\f" + kInit);
  // One line is too few to define both date and time, so no header starts. With two lines the
  // header begins with its carriage return, even though no header text follows.
  dir_.Write("QZ.HDF", Lines({"@DD.@MM."}));
  EXPECT_EQ(Run({"HAUSHALT"}), kInit + MieteRows() + "\f" + kInit);
  dir_.Write("QZ.HDF", Lines({"@DD.@MM.", "@HH:@MM"}));
  EXPECT_EQ(Run({"HAUSHALT"}), kInit + "\r" + MieteRows() + "\f" + kInit);
}

TEST_F(QzprintHeader, ExampleProductFolderPrintsHeadedForms) {
  for (const char* name : {"QZ.PDF", "QZ.HDF", "HAUSHALT.KLK"}) {
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/examples/kalkulo/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    // The example's own definition replaces the one written in SetUp.
    dir_.Write(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const std::string out = Run({"HAUSHALT"});
  const std::string headerLine2 = kUnderOn + "Rechenblatt:" + kUnderOff +
                                  " HAUSHALT   Gedruckt: Montag, 05. M\x84rz 1990" + std::string(11, ' ') +
                                  "09:07 Uhr" + kCrLf;
  // Only fragments are compared here, so the example files can gain other lines without breaking
  // the test.
  EXPECT_NE(out.find("\r" + kWideOn + kBoldOn + "KALKULO" + kBoldOff), std::string::npos);
  EXPECT_NE(out.find(headerLine2), std::string::npos);
  EXPECT_NE(out.find(std::string(75, '\xc4') + kCrLf + kCrLf), std::string::npos);
}

}  // namespace
}  // namespace qz
