#include "print/hdr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/str.h"
#include "platform/host/sys/clock.h"
#include "platform/host/dos/dir_cache.h"
#include "platform/host/codes/dos_error.h"
#include "platform/host/sys/sys_io.h"
#include "print/dt_format.h"
#include "print/prn.h"
#include "test_support.h"

namespace qz {
namespace {

using test::TempDir;

const std::string kCrLf = "\r\n";
// The trailing blanks count as part of the value and cover what stands behind the tag: "@VAR4
// Seite 1" ends up as "Haushalt" once the blanks at the end of the line are cut.
const std::string kTitle = "Haushalt                        ";  // 32 characters

// Every style code's keyword with a sequence of its own, except
// KURSIVAUS, which stays empty.
const std::string kDefinition =
    "SCH\x99N     1\r\n"
    "BREITEIN  2\r\n"
    "BREITAUS  3\r\n"
    "DOPPELEIN 4\r\n"
    "DOPPELAUS 5\r\n"
    "ELITE     6\r\n"
    "FETTEIN   27 69\r\n"
    "FETTAUS   27 70\r\n"
    "KURSIVEIN 11\r\n"
    "NORMAL    14\r\n"
    "PICA      16\r\n"
    "SCHMALEIN 15\r\n"
    "SCHMALAUS 18\r\n"
    "UNTEREIN  27 45 1\r\n"
    "UNTERAUS  27 45 0\r\n";

// The literal is split because a hexadecimal escape takes in all hex digits that follow, and E and
// F are such digits. The bytes are the 27 69 and 27 70 of FETTEIN and FETTAUS above.
const std::string kBoldOn = "\x1b" "E";
const std::string kBoldOff = "\x1b" "F";

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + kCrLf;
  return out;
}

// The two format lines of the worked examples, then the header lines.
std::string Header(const std::vector<std::string>& headerLines) {
  std::vector<std::string> all = {"@dD.@MM.@YYYY", "@hH:@MM:@SS"};
  all.insert(all.end(), headerLines.begin(), headerLines.end());
  return Lines(all);
}

class HdrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drive C and the printer LPT1 both lead into the temporary directory, so that what was
    // printed can be read back as LPT1.PRN.
    test::UseHost({{"QZ_DRIVE_C", dir_.Path()}, {"QZ_LPT1", dir_ / "LPT1.PRN"}}, dir_.Path());
    StrInit();
    DtInit();
    PrnInit();
    HdrInit();
    platform::ClockSetSource(std::make_unique<platform::FixedClock>(
        platform::ClockTime{.year = 1990, .month = 3, .day = 5, .hour = 9, .minute = 7, .second = 3}));
    // PrnOpen reads the style sequences from this file, so it has to exist before a test opens the
    // printer.
    dir_.Write("QZ.PDF", kDefinition);
    // Has to follow HdrInit, which empties all the variables.
    HdrSetVar(3, "HAUSHALT");
    HdrSetVar(4, kTitle);
  }
  // Tests may install a clock of their own or set the window to zero; both settings lie outside
  // the fixture and would otherwise reach the next test.
  void TearDown() override {
    platform::ClockSetSource(nullptr);
    platform::SetUntrustedWindow(std::nullopt);
  }

  // Prints the header file `name` as it is on the disk.
  std::string PrintAsItIs(const std::string& name = "QZ.HDF") {
    // A header that sends nothing leaves the printer's file as it was.
    std::remove((dir_ / "LPT1.PRN").c_str());
    PrnOpen("QZ.PDF");
    EXPECT_EQ(PrnResult(), 0);
    HdrPrint(name);
    PrnClose();
    return dir_.Read("LPT1.PRN");
  }

  // Prints the header file `hdf` (as file `name`) between the opening and
  // the closing of the printer; returns what the printer received, with
  // the header's result in `code`.
  std::string Print(const std::string& hdf, std::int16_t& code, const std::string& name = "QZ.HDF") {
    dir_.Write("QZ.HDF", hdf);
    // A header that sends nothing leaves the printer's file as it was.
    std::remove((dir_ / "LPT1.PRN").c_str());
    PrnOpen("QZ.PDF");
    EXPECT_EQ(PrnResult(), 0);
    HdrPrint(name);
    code = prnError;
    PrnClose();
    return dir_.Read("LPT1.PRN");
  }

  TempDir dir_;
};

struct VarCase {
  std::string line;
  std::string fileName;  // variable 3
  std::string expected;
};

// A value is written over the line from the tag's "@" on. A shorter one is filled up to the tag's
// five characters, a longer one covers the text behind: "x@vAr3y" with "ABC" gives "xABC  y". An
// "@" right behind the tag and the character after it move up to the end of the value, which is
// why "@VAR3@F" becomes "ABC@F@F" with "ABC" and "HAUSHALT@F" with the longer name.
TEST_F(HdrTest, SubstituteVarsPutsValuesOverTheirTags) {
  HdrSetVar(1, " 5.03.1990");
  HdrSetVar(2, " 9:07:03");
  const VarCase cases[] = {
      {"Datum:@VAR1      Zeit:@VAR2", "HAUSHALT", "Datum: 5.03.1990 Zeit: 9:07:03"},
      {"Datum: @VAR1 Zeit: @VAR2", "HAUSHALT", "Datum:  5.03.1990:  9:07:03"},
      {"@Var3", "HAUSHALT", "HAUSHALT"},
      {"x@vAr3y", "ABC", "xABC  y"},
      {"@VAR7", "HAUSHALT", "@VAR7"},
      {"@VAR4 Seite 1", "HAUSHALT", "Haushalt"},
      {"@VAR3@F", "ABC", "ABC@F@F"},
      {"@VAR3@F", "HAUSHALT", "HAUSHALT@F"},
      {"@VAR3@Fxyz rest", "HAUSHALT", "HAUSHALT@F rest"},
      {"@VAR3@", "ABC", "ABC@ @"},
      // Only the first occurrence of a tag is replaced.
      {"@VAR3 @VAR3", "ABC", "ABC   @VAR3"},
      // Empty variables leave blanks in place of their tags.
      {"[@VAR5]@VAR6|", "ABC", "[     ]     |"},
      {"@VAR6   ", "ABC", ""},
      {"ohne Platzhalter   ", "ABC", "ohne Platzhalter"},
      {"", "ABC", ""},
  };
  for (const auto& c : cases) {
    HdrSetVar(3, c.fileName);
    // The substitution changes its argument in place; the copy keeps the row's line for the
    // failure message.
    std::string line = c.line;
    HdrSubstituteVars(line);
    EXPECT_EQ(line, c.expected) << "line '" << c.line << "' with file name '" << c.fileName << "'";
  }
}

// `values` are set on top of the standard ones, so an empty list means the fixture's title and
// file name. `expected` is the result of the general substitution, also in rows where the plan is
// refused.
struct PlanCase {
  std::string line;
  std::vector<std::pair<std::int16_t, std::string>> values;  // over the fixture's
  std::string expected;
  bool planned;  // whether the line's plan is used with these values
};

// The plan made once for a header line gives what the substitution gives
// afresh, and is left aside wherever a value could change the outcome.
TEST_F(HdrTest, PlannedSubstitutionIsTheGeneralOneOrNotTaken) {
  // 246 characters and the 8 of "HAUSHALT" make 254, which still fits. One more x brings the sum
  // to 255, and the expected text then lacks the value altogether, so the plan has to stand aside.
  const std::string x246(246, 'x');
  // A plan fixes the places of the tags in advance, so it fails once a value destroys or creates
  // one. In "@VAR3 @VAR4" the second tag starts at offset 6; the 8 characters of "HAUSHALT" cover
  // its "@V", and "AR4" stays behind as plain text.
  const PlanCase cases[] = {
      {"Datei: @VAR3 Titel: @VAR4", {{3, "ABC"}, {4, "T"}}, "Datei: ABC   Titel: T", true},
      {"x@vAr3y", {{3, "ABC"}}, "xABC  y", true},
      {"Name @VAR3", {}, "Name HAUSHALT", true},
      {"@VAR3 rest of it", {}, "HAUSHALTst of it", true},
      {"@VAR3 @VAR3", {{3, "ABC"}}, "ABC   @VAR3", true},
      {"@VAR3@Fxyz rest", {}, "HAUSHALT@F rest", true},
      {"@VAR3@F", {{3, "ABC"}}, "ABC@F@F", true},
      {"@VAR3@", {{3, "ABC"}}, "ABC@ @", true},
      {"@F@VAR3", {{3, "ABC"}}, "@FABC", true},
      {"@VAR7 @VAR3", {{3, "ABC"}}, "@VAR7 ABC", true},
      {"[@VAR5]@VAR6|", {}, "[     ]     |", true},
      {"Summe @   ", {}, "Summe @", true},
      {"", {}, "", true},
      // Values that end where the next tag begins, and one further.
      {"@VAR3x@VAR4", {{3, "ABCDEF"}, {4, "T"}}, "ABCDEFT", true},
      {"@VAR3x@VAR4", {{3, "ABCDEFG"}, {4, "T"}}, "ABCDEFGVAR4", false},
      {"@VAR3 @VAR4", {{4, "T"}}, "HAUSHALTAR4", false},
      {"@VAR4 @VAR3", {{4, "Titel"}, {3, "ABC"}}, "Titel ABC", true},
      {"@VAR4@F@VAR3", {{4, "Titel"}, {3, "ABC"}}, "Titel@FABC", true},
      {"@VAR4@F@VAR3", {{4, "Titel1"}, {3, "ABC"}}, "Titel1@FBC", false},
      // Values that bring a tag or a code of their own.
      {"@VAR1 @VAR2", {{1, "@VAR2"}}, " 9:07:03AR2", false},
      {"@VAR3 / @VAR4", {{3, "@VAR4"}, {4, "T"}}, "T     / @VAR4", false},
      {"@VAR4 x", {{4, "Preis @F"}}, "Preis @F", false},
      {"@VAR3", {{3, "50 @ 2"}}, "50 @ 2", false},
      {"@@VAR3 @VAR4", {{3, "VAR4"}, {4, "T"}}, "T" + std::string(6, ' ') + "@VAR4", false},
      {"@vA@VAR3 @VAR4", {{3, "R4"}, {4, "T"}}, "T" + std::string(8, ' ') + "@VAR4", false},
      {"@VAR3@VAR4", {{3, "ABC"}, {4, "T"}}, "ABC@VT", false},
      {"@VAR3@@xVAR4", {{3, "ABCDEF"}, {4, "T"}}, "ABCDEF@T", false},
      // Near the 255 characters, where the general way cuts.
      {x246 + "@VAR3", {}, x246 + "HAUSHALT", true},
      {x246 + "x@VAR3", {}, x246 + "x", false},
      {x246 + "xx@VAR3", {}, x246 + "xx", false},
      {std::string(250, 'x') + "@VAR3", {{3, "A"}}, std::string(250, 'x'), false},
  };
  for (const auto& c : cases) {
    // Puts the four values back that a row may have replaced. Variables 5 and 6 are not touched by
    // the rows and stay empty.
    HdrSetVar(1, " 5.03.1990");
    HdrSetVar(2, " 9:07:03");
    HdrSetVar(3, "HAUSHALT");
    HdrSetVar(4, kTitle);
    for (const auto& [n, value] : c.values) HdrSetVar(n, value);
    std::string general = c.line;
    HdrSubstituteVars(general);
    EXPECT_EQ(general, c.expected) << "line '" << c.line << "'";
    // Old content on purpose: a planned substitution has to replace the whole string, not add to
    // it.
    std::string planned = "alt";
    // False means that the line is left to the general way; the output is then not looked at.
    EXPECT_EQ(HdrSubstitutePlanned(HdrPlanLine(c.line), c.line, planned), c.planned) << "line '" << c.line << "'";
    if (c.planned) {
      EXPECT_EQ(planned, c.expected) << "line '" << c.line << "'";
    }
  }
}

// The same over 200,000 lines and values made of tags, codes and
// their letters, from a fixed seed: tags next to tags and codes, values
// that cover them or bring their own, lines near the 255 characters.
TEST_F(HdrTest, PlannedSubstitutionIsTheGeneralOneOverManyMadeUpLines) {
  std::uint64_t state = 88172645463325252ULL;
  // A xorshift generator: the state must not be zero, or it would stay zero for ever. The same
  // seed gives the same lines on each run, but one call more, or in another order, changes all
  // that follow.
  const auto below = [&state](std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  const std::string letters = "@@@VVARvar123456F fx7b";
  // maxLength counts pieces, not characters. A piece is one letter or a tag of up to five
  // characters, so 60 pieces can reach 300 characters and pass the limit of 255.
  const auto text = [&](std::size_t maxLength) {
    std::string t;
    for (std::size_t i = below(maxLength + 1); i > 0; --i) {
      if (below(3) == 0) {
        t += below(3) == 0 ? "VAR" : "@VAR";
        // Gives the digits 1 to 7; 7 belongs to no variable, so such a tag has to stay in the line
        // as it is.
        t += static_cast<char>('1' + below(7));
      } else {
        t += letters[below(letters.size())];
      }
    }
    return t;
  };
  int planned = 0;
  for (int i = 0; i < 200'000; ++i) {
    std::string line = text(below(3) == 0 ? 60 : 14);
    // One line in fifty gets 230 to 254 characters in front, which moves its tags to where the
    // general way cuts.
    if (below(50) == 0) line.insert(0, 230 + below(25), 'x');
    for (std::int16_t n = 1; n <= kHdrVarCount; ++n) {
      // 12 pieces are 60 characters at most, within the 80 that HdrSetVar accepts, so no value is
      // refused and an older one left in its place.
      std::string value = text(below(5) == 0 ? 12 : 6);
      // An "@" in a value that is used makes the plan step aside. Half of the values lose theirs,
      // so that enough lines remain to be compared.
      if (below(2) == 0) std::erase(value, '@');
      HdrSetVar(n, value);
    }
    std::string general = line;
    HdrSubstituteVars(general);
    std::string out;
    if (!HdrSubstitutePlanned(HdrPlanLine(line), line, out)) continue;
    ++planned;
    ASSERT_EQ(out, general) << "line '" << line << "', values '" << hdrVars[0] << "' '" << hdrVars[1] << "' '"
                            << hdrVars[2] << "' '" << hdrVars[3] << "' '" << hdrVars[4] << "' '" << hdrVars[5] << "'";
  }
  // A good part of the lines goes the planned way, so that the comparison
  // covers it.
  EXPECT_GT(planned, 50'000);
}

// A value of 81 characters is refused as a whole and not cut to 80, and numbers outside 1 to 6
// change nothing. Variable n lies in hdrVars[n - 1], so the fixture's variables 3 and 4 appear as
// the third and fourth entries.
TEST_F(HdrTest, SetVarTakesOnlyVariablesOneToSixUpToEightyCharacters) {
  HdrSetVar(0, "null");
  HdrSetVar(7, "sieben");
  HdrSetVar(-1, "minus");
  HdrSetVar(5, std::string(81, 'x'));
  EXPECT_EQ(hdrVars, (std::array<std::string, kHdrVarCount>{"", "", "HAUSHALT", kTitle, "", ""}));
  HdrSetVar(5, std::string(80, 'x'));
  HdrSetVar(6, "");
  EXPECT_EQ(hdrVars[4], std::string(80, 'x'));
  HdrInit();
  EXPECT_EQ(hdrVars, (std::array<std::string, kHdrVarCount>{}));
}

struct PrintCase {
  std::string what;
  std::string hdf;
  std::string expected;
  std::int16_t code;
};

// The leading carriage return is sent once both format lines have been read, so a file with fewer
// lines prints nothing at all. A bad code ends the header on the spot: the text before it has been
// sent, but no line end and no later line follow.
TEST_F(HdrTest, PrintSendsTheHeaderLinesWithTheirSequences) {
  // Tabs widen to columns of eight before the substitution: "@VAR3" with its tab takes 8
  // characters, exactly those "HAUSHALT" covers, and "|" stays. The zero byte that ends the
  // UNTERAUS sequence is added as a string of length one, because inside a literal it would end
  // the text there.
  const PrintCase cases[] = {
      {"style codes around text", Header({"@FFett@f normal"}), "\r" + kBoldOn + "Fett" + kBoldOff + " normal\r\n", 0},
      {"every style code", Header({"@A@B@b@D@d@E@F@f@K@k@N@P@S@s@U@u"}),
       "\r\x01\x02\x03\x04\x05\x06\x1b" "E\x1b" "F\x0b\x0e\x10\x0f\x12\x1b-\x01\x1b-" + std::string(1, '\0') + kCrLf, 0},
      {"a code without a sequence sends nothing", Header({"@k ohne Folge"}), "\r ohne Folge\r\n", 0},
      {"placeholders with the clock's date and time",
       Header({"Datum:@VAR1      Zeit:@VAR2", "Datum: @VAR1 Zeit: @VAR2"}),
       "\rDatum: 5.03.1990 Zeit: 9:07:03\r\nDatum:  5.03.1990:  9:07:03\r\n", 0},
      {"a style code behind a placeholder", Header({"@VAR3@Fxyz rest", "@F@VAR4@f"}),
       "\rHAUSHALT" + kBoldOn + " rest\r\n" + kBoldOn + kTitle + kBoldOff + kCrLf, 0},
      {"an empty header line", Header({"eins", "", "drei"}), "\reins\r\n\r\ndrei\r\n", 0},
      {"tabs are expanded before the placeholders", Header({"a\tb", "@VAR3\t|"}),
       "\ra       b\r\nHAUSHALT|\r\n", 0},
      {"a comment is cut before the codes are read", Header({"Text  /* Kommentar @X", "/* nur Kommentar"}),
       "\rText\r\n\r\n", 0},
      {"format lines keep their blanks before a comment", Lines({"@DD.@MM.  /* Datum", "@HH /* Zeit", "@VAR1@F"}),
       "\r05.03.  " + kBoldOn + kCrLf, 0},
      {"only the format lines", Header({}), "\r", 0},
      {"'@' at the end of a line", Header({"Summe @", "danach"}), "\rSumme ", kPrnHeaderBadCode},
      {"an unknown code", Header({"vorher", "@VAR7", "danach"}), "\rvorher\r\n", kPrnHeaderBadCode},
      {"codes are case-sensitive", Header({"@FFett@a"}), "\r" + kBoldOn + "Fett", kPrnHeaderBadCode},
      {"an empty file", "", "", kPrnHeaderTooShort},
      {"only the date format", Lines({"@DD"}), "", kPrnHeaderTooShort},
      {"Ctrl-Z ends the file", Header({"eins"}) + "\x1a" + "zwei\r\n", "\reins\r\n", 0},
      {"the last line without CR LF", Header({}) + "ende", "\rende\r\n", 0},
  };
  for (const auto& c : cases) {
    std::int16_t code = 99;
    EXPECT_EQ(Print(c.hdf, code), c.expected) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
}

TEST_F(HdrTest, AtMostSixtyFiveHeaderLinesArePrinted) {
  // fileLines includes the two format lines. 66 lines are the longest file without an error; at 67
  // all 65 header lines are still printed, yet the result is already kPrnHeaderTooLong.
  struct LengthCase {
    int fileLines;
    int printed;
    std::int16_t code;
  };
  for (const LengthCase c : {LengthCase{66, 64, 0}, LengthCase{67, 65, kPrnHeaderTooLong},
                             LengthCase{68, 65, kPrnHeaderTooLong}, LengthCase{70, 65, kPrnHeaderTooLong}}) {
    std::vector<std::string> lines = {"@DD", "@HH"};
    std::string expected = "\r";
    for (int i = 3; i <= c.fileLines; ++i) {
      lines.push_back("Zeile " + std::to_string(i));
      // i counts the lines of the file, so the line is header line i - 2: "Zeile 67" is the 65th
      // and the last that may appear.
      if (i - 2 <= c.printed) expected += "Zeile " + std::to_string(i) + kCrLf;
    }
    std::int16_t code = 99;
    EXPECT_EQ(Print(Lines(lines), code), expected) << c.fileLines << " lines";
    EXPECT_EQ(code, c.code) << c.fileLines << " lines";
  }
}

// Not even the carriage return is sent when the file can't be opened. An empty name gives the same
// code as a missing file, while drive X, which the fixture does not map, gives a code of its own.
TEST_F(HdrTest, MissingOrUnnamedHeaderFilePrintsNothing) {
  std::int16_t code = 99;
  EXPECT_EQ(Print(Header({"eins"}), code, "FEHLT.HDF"), "");
  EXPECT_EQ(code, platform::kFileNotFound);
  EXPECT_EQ(Print(Header({"eins"}), code, ""), "");
  EXPECT_EQ(code, platform::kFileNotFound);
  EXPECT_EQ(Print(Header({"eins"}), code, "X:\\QZ.HDF"), "");
  EXPECT_EQ(code, 15);  // invalid drive
}

// The date format takes effect although the missing second line makes the header fail, and it
// stays in force afterwards: today's date is then formatted as "1990".
TEST_F(HdrTest, OneLineFileStillChangesTheDateFormat) {
  std::int16_t code = 99;
  EXPECT_EQ(Print(Lines({"@YYYY"}), code), "");
  EXPECT_EQ(code, kPrnHeaderTooShort);
  EXPECT_EQ(DtFormatDate(DtToday()), "1990");
}

TEST_F(HdrTest, DateOrTimeTextOverEightyCharactersKeepsTheOldValue) {
  HdrSetVar(1, "alt");
  HdrSetVar(2, "auch alt");
  std::int16_t code = 99;
  // The length of the formatted text decides, not that of the format. "@HH:@MM" becomes the 5
  // characters "09:07", so 76 dashes make 81 and the old value stays, while 75 dashes further down
  // make 80 and are taken.
  EXPECT_EQ(Print(Lines({std::string(81, 'x'), "@HH:@MM" + std::string(76, '-'), "@VAR1|@VAR2|"}), code),
            "\ralt  |auch alt\r\n");
  EXPECT_EQ(code, 0);
  // Exactly 80 characters are taken.
  EXPECT_EQ(Print(Lines({std::string(80, 'x'), "@HH:@MM" + std::string(75, '-'), "@VAR2|"}), code),
            "\r09:07" + std::string(75, '-') + kCrLf);
  EXPECT_EQ(hdrVars[0], std::string(80, 'x'));
}

// Style codes are looked for after the substitution, so they are found in values too. In "50 @ 2"
// the "@" is followed by a blank, which is no code: the header stops behind "50 " and "danach" is
// not printed.
TEST_F(HdrTest, AnAtSignInAValueIsReadAsAStyleCode) {
  HdrSetVar(4, "Preis @F netto");
  std::int16_t code = 99;
  EXPECT_EQ(Print(Header({"@VAR4"}), code), "\rPreis " + kBoldOn + " netto\r\n");
  HdrSetVar(4, "50 @ 2");
  EXPECT_EQ(Print(Header({"@VAR4", "danach"}), code), "\r50 ");
  EXPECT_EQ(code, kPrnHeaderBadCode);
}

// A printer whose every write fails, counting the attempts.
int gWrites = 0;
// Takes the place of the system's write and reports failure the same way, with -1 and errno.
ssize_t FailingWrite(int, const void*, std::size_t) {
  ++gWrites;
  errno = ENOSPC;
  return -1;
}

TEST_F(HdrTest, FailedDeviceStopsTheHeaderWithItsCode) {
  dir_.Write("QZ.HDF", Header({"eins", "zwei", "drei"}));
  PrnOpen("QZ.PDF");
  ASSERT_EQ(PrnResult(), 0);
  gWrites = 0;
  {
    // The failing write applies within this block only, so PrnClose further down works with the
    // real one again.
    platform::ScopedSys sys;
    sys->write = &FailingWrite;
    // The failure has to be known before the header starts, and PrnFlush forces the attempt to
    // write. That is the single write counted below: HdrPrint adds none.
    PrnSend("vorher");
    PrnFlush();
    ASSERT_TRUE(PrnDeviceFailed());
    HdrPrint("QZ.HDF");
  }
  // The carriage return's result is dropped; the first line meets the
  // failure, the header stops with its code and nothing more is tried.
  EXPECT_EQ(prnError, 101);
  EXPECT_EQ(gWrites, 1);
  PrnClose();
  // Even with a working write again, closing does not deliver the text that failed earlier.
  EXPECT_EQ(dir_.Read("LPT1.PRN"), "");
}

// Sets the modification time of `path` to that of `like`.
void SameModificationTime(const std::string& path, const std::string& like) {
  struct stat st {};
  ASSERT_EQ(::stat(like.c_str(), &st), 0);
  // utimensat expects the access time first and the modification time second, both with
  // nanoseconds. A failed assertion here leaves only this helper, not the calling test.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(HdrTest, KeptHeaderFileIsReadAgainOnceItIsAnotherOrChanged) {
  // Every read is taken as settled, so that the first is kept.
  platform::SetUntrustedWindow(std::chrono::nanoseconds(0));
  const std::string a = Header({"Alpha"});
  const std::string b = Header({"Bravo"});  // the same size
  // `first` is the spelling under which the file is created, while the print asks for QZ.HDF
  // throughout. The rows that differ only in case need a file system that tells the two spellings
  // apart.
  struct ChangeCase {
    const char* what;
    std::string first;  // name of the file on the disk
    std::function<void()> change;
    std::string expected;
  } cases[] = {
      {"another file of the same size and time put in its place", "QZ.HDF",
       [&] {
         // Neither the size nor the modification time gives this change away, so comparing those
         // two alone would print "Alpha" once more.
         dir_.Write("NEU.HDF", b);
         SameModificationTime(dir_ / "NEU.HDF", dir_ / "QZ.HDF");
         ASSERT_EQ(::rename((dir_ / "NEU.HDF").c_str(), (dir_ / "QZ.HDF").c_str()), 0);
       },
       "\rBravo\r\n"},
      {"the same file grown", "QZ.HDF", [&] { dir_.Write("QZ.HDF", Header({"Alpha", "Charlie"})); },
       "\rAlpha\r\nCharlie\r\n"},
      {"gone, and a file that differs in case in its place", "QZ.HDF",
       [&] {
         ASSERT_EQ(::unlink((dir_ / "QZ.HDF").c_str()), 0);
         dir_.Write("qz.hdf", b);
       },
       "\rBravo\r\n"},
      {"found ignoring case, then one spelled exactly beside it", "qz.hdf", [&] { dir_.Write("QZ.HDF", b); },
       "\rBravo\r\n"},
      {"gone", "QZ.HDF", [&] { ASSERT_EQ(::unlink((dir_ / "QZ.HDF").c_str()), 0); }, ""},
  };
  // Both spellings are removed first, since an earlier row may have left either of them; that one
  // is missing does no harm.
  for (auto& c : cases) {
    ::unlink((dir_ / "QZ.HDF").c_str());
    ::unlink((dir_ / "qz.hdf").c_str());
    HdrInit();
    dir_.Write(c.first, a);
    EXPECT_EQ(PrintAsItIs(), "\rAlpha\r\n") << c.what;
    // The unchanged file has to print the same a second time, before the change shows that a kept
    // copy is not used too long.
    EXPECT_EQ(PrintAsItIs(), "\rAlpha\r\n") << c.what << ", kept";
    c.change();
    EXPECT_EQ(PrintAsItIs(), c.expected) << c.what;
  }
}

TEST_F(HdrTest, HeaderLinesArePlannedAgainWhenTheFileChanges) {
  platform::SetUntrustedWindow(std::chrono::nanoseconds(0));
  HdrSetVar(3, "AB");
  HdrSetVar(4, "CD");
  dir_.Write("QZ.HDF", Header({"@VAR3 | @VAR4"}));
  EXPECT_EQ(PrintAsItIs(), "\rAB    | CD\r\n");
  // The same size, the tags swapped, a later time.
  dir_.Write("QZ.HDF", Header({"@VAR4 | @VAR3"}));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "QZ.HDF").c_str(), &st), 0);
  // Two writes in quick succession can get the same time, and the size is equal here, so the time
  // is moved on by a full second to make the change visible.
  const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "QZ.HDF").c_str(), later, 0), 0);
  EXPECT_EQ(PrintAsItIs(), "\rCD    | AB\r\n");
  // Values that change between sheets of one file.
  HdrSetVar(3, "A@F");
  // The file is unchanged, but the new value brings a style code, so the result has to come from
  // the current values and not from those of the last sheet.
  EXPECT_EQ(PrintAsItIs(), "\rCD    | A" + kBoldOn + "\r\n");
  HdrSetVar(3, "ABCDEFGH");
  dir_.Write("QZ.HDF", Header({"@VAR4 | @VAR3", "@VAR3 x@VAR4"}));
  // "ABCDEFGH" reaches over "@VAR3 x" and the "@" of the next tag, so the second line ends in
  // plain "VAR4". Both the changed lines and the longer value have to be taken into account.
  EXPECT_EQ(PrintAsItIs(), "\rCD    | ABCDEFGH\r\nABCDEFGHVAR4\r\n");
}

// A clock that shows the next of its times at each reading, the last
// one for ever after.
class SteppingClock : public platform::ClockSource {
 public:
  explicit SteppingClock(std::vector<platform::ClockTime> times) : times_(std::move(times)) {}
  // next_ goes on counting while the index stops at the last entry. The list must not be empty,
  // because size() - 1 would then wrap to a huge index.
  platform::ClockTime Now() override { return times_[std::min(next_++, times_.size() - 1)]; }

 private:
  std::vector<platform::ClockTime> times_;
  std::size_t next_ = 0;
};

// The eight times are used up in pairs, one pair a sheet, so a further reading of the clock would
// shift all that follow. The second sheet reads its date at 23:59:59.99 on the 5th and its time at
// midnight, and shows Monday together with 00:00:00.
TEST_F(HdrTest, EverySheetShowsTheDateAndTimeOfItsHeaderAcrossMidnight) {
  platform::SetUntrustedWindow(std::chrono::nanoseconds(0));
  const auto at = [](int day, int hour, int minute, int second, int hundredths) {
    return platform::ClockTime{.year = 1990, .month = 3, .day = day, .hour = hour, .minute = minute,
                               .second = second, .hundredths = hundredths};
  };
  // Each header reads the date first, then the time.
  platform::ClockSetSource(std::make_unique<SteppingClock>(std::vector<platform::ClockTime>{
      at(5, 23, 59, 59, 10), at(5, 23, 59, 59, 20), at(5, 23, 59, 59, 99), at(6, 0, 0, 0, 0), at(6, 0, 0, 0, 1),
      at(6, 0, 0, 0, 2), at(6, 0, 0, 1, 0), at(6, 0, 0, 1, 0)}));
  // Written once for all four sheets: the lines of the file may be kept, the date and time texts
  // must be made anew.
  dir_.Write("QZ.HDF", Lines({"@DN @DD.@MM.@YYYY", "@HH:@MM:@SS", "@VAR1", "@VAR2"}));
  std::string printed;
  for (int sheet = 0; sheet < 4; ++sheet) printed += PrintAsItIs();
  EXPECT_EQ(printed,
            "\rMontag 05.03.1990\r\n23:59:59\r\n"
            "\rMontag 05.03.1990\r\n00:00:00\r\n"
            "\rDienstag 06.03.1990\r\n00:00:00\r\n"
            "\rDienstag 06.03.1990\r\n00:00:01\r\n");
}

int gReads = 0;
ssize_t FailingSecondRead(int fd, void* buf, std::size_t n) {
  // Only the second call fails; later ones reach the real read. The counter has to be set to zero
  // before the function is put in place.
  if (++gReads == 2) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buf, n);
}

TEST_F(HdrTest, ReadFailurePartwayEndsTheHeaderAfterTheLinesBeforeIt) {
  // The first read takes the formats, line 3 and the start of line 4;
  // the second, for the rest of line 4, fails.
  dir_.Write("QZ.HDF", Header({"drei", std::string(5000, 'x'), "fuenf"}));
  // The printer is opened with the real read, so that reading its definition does not count
  // towards the two calls.
  PrnOpen("QZ.PDF");
  ASSERT_EQ(PrnResult(), 0);
  gReads = 0;
  std::int16_t code = 0;
  {
    platform::ScopedSys sys;
    sys->read = &FailingSecondRead;
    HdrPrint("QZ.HDF");
    code = prnError;
  }
  PrnClose();
  EXPECT_EQ(code, platform::kReadError);
  EXPECT_EQ(dir_.Read("LPT1.PRN"), "\rdrei\r\n");
  // Not kept: the next sheet reads the file again, whole.
  EXPECT_EQ(PrintAsItIs(), "\rdrei\r\n" + std::string(255, 'x') + "\r\nfuenf\r\n");
}

}  // namespace
}  // namespace qz
