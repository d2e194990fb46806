// qzprint's start-up texts as a user sees them: a QZ.TEX in the current
// directory replaces the messages, the prompt, the screen suffix and the
// names of the printer definition and header files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "test_support.h"
#include "text_file.h"

namespace qz {
namespace {

using test::TextFile;

using ::testing::HasSubstr;
using ::testing::Not;

// Expected output is UTF-8, so \xC3\xA4 is the "ä" of Rechenblätter. Screen puts both banner lines
// before whatever a test expects, because they come first in each run, also when QZ.TEX replaces
// the messages.
const char* const kBanner1 = "QZPRINT  Version 1.0  -  Rechenbl\xC3\xA4tter als Formulare drucken";
const char* const kBanner2 = "Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme";
// The numbers are decimal byte values: INIT1 27 64 sends ESC @ before the sheet, and REINIT sends
// its bytes after it.
const std::string kDefinition = "INIT1 27 64\r\nREINIT 27 64\r\n";
// Differs from kDefinition in both sequences, so the first and last printed bytes tell which
// definition file was read: 27 120 1 arrives as "\x1Bx\x01" and 27 33 as "\x1B!".
const std::string kOtherDefinition = "INIT1 27 120 1\r\nREINIT 27 33\r\n";

// Lines 391 to 402 with texts of their own.
std::map<int, std::string> OwnMessages() {
  return {{391, "Bitte so aufrufen: QZPRINT Blatt"}, {392, "Kein solches Rechenblatt"},
          {401, "Noch ein Blatt? (J/N) "},           {402, " ist in Arbeit"},
          {18, "ANDERS.PDF    /* Druckerdefinition"}};
}

// Each test gets a fresh directory whose folder c serves as drive C and as the current directory.
// It starts with a printer definition and one sheet, A.KLK, whose title is "A" and whose only line
// is "eins"; tests add their QZ.TEX before they call Run.
class QzprintTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("c");
    dir_.Write("c/QZ.PDF", kDefinition);
    dir_.Write("c/A.KLK", "A\r\neins\r\n");
  }
  test::RunResult Run(std::vector<std::string> args, const std::vector<test::InputStep>& input = {},
                      test::Env more = {}) {
    // The printer port is a plain file here, so Printed can compare the exact bytes sent. Entries
    // in `more` are applied last and replace a default of the same name.
    test::Env env = {{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", dir_ / "lpt1.prn"}};
    for (auto& [k, v] : more) env[k] = v;
    return test::RunProgram("qzprint", args, env, dir_ / "c", input);
  }
  std::string Printed() const { return dir_.Read("lpt1.prn"); }
  test::TempDir dir_;
};

// Pass an empty string where a blank line is expected on the screen: the usage and not-found
// messages have one after the banner, the printing message has none.
std::vector<std::string> Screen(std::initializer_list<std::string> lines) {
  std::vector<std::string> out = {kBanner1, kBanner2};
  out.insert(out.end(), lines);
  return out;
}

TEST_F(QzprintTextsTest, QzTexReplacesTheMessagesThePromptAndTheSuffix) {
  dir_.Write("c/QZ.TEX", TextFile(402, OwnMessages()));
  dir_.Write("c/ANDERS.PDF", kOtherDefinition);
  // Without an argument only the usage text appears, and the exit code is still 0.
  auto r = Run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Bitte so aufrufen: QZPRINT Blatt"}));

  r = Run({"NICHTS"});
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Kein solches Rechenblatt"}));

  // The x is the key press that interrupts printing and brings up the prompt; j, paired with the
  // end of the prompt text, answers it and lets the run finish.
  r = Run({"A"}, {{"", "x"}, {"(J/N) ", "j"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("C:\\A.KLK ist in Arbeit\n"));
  EXPECT_THAT(r.out, HasSubstr("Noch ein Blatt? (J/N) ")) << "the key-press prompt";
  EXPECT_THAT(r.out, Not(HasSubstr("Weiter drucken")));
  EXPECT_EQ(Printed().substr(0, 3), "\x1Bx\x01") << "the definition named in line 18";
  // The run went on to its regular end: a form feed (0x0C) closes the page, then comes the reset
  // sequence 27 33 of ANDERS.PDF.
  EXPECT_EQ(Printed().substr(Printed().size() - 3), "\x0C\x1B!");
}

TEST_F(QzprintTextsTest, WithoutQzTexTheBuiltInTextsAndNamesApply) {
  // The file lies one folder below the current directory, where it must not be picked up.
  dir_.Write("c/SUB/QZ.TEX", TextFile(402, OwnMessages()));
  auto r = Run({});
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Aufruf :  QZPRINT <Rechenblattname>"}));
  r = Run({"A"});
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\A.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed().substr(0, 2), "\x1B@") << "QZ.PDF";
}

TEST_F(QzprintTextsTest, HundredLineQzTexGivesItsFirstTwelveLinesAndLines18And19) {
  dir_.Write("c/QZ.TEX", TextFile(100, {{1, "Zeile eins"}, {11, "Zeile elf?"}, {12, " - Zeile zw\x94lf"},
                                        {18, "ZEILE18.PDF"}}));
  dir_.Write("c/ZEILE18.PDF", kOtherDefinition);
  auto r = Run({});
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Zeile eins"}));
  r = Run({"A"}, {{"", "x"}, {"elf?", "y"}});
  EXPECT_THAT(r.out, HasSubstr("C:\\A.KLK - Zeile zw\xC3\xB6lf\n"));
  EXPECT_THAT(r.out, HasSubstr("Zeile elf?")) << "the key-press prompt";
  EXPECT_EQ(Printed().substr(0, 3), "\x1Bx\x01") << "line 18 names the definition file";
}

// Empty lines 18 and 19 name no files: no definition is read (the printer
// gets no sequences) and no header is printed, although QZ.PDF and QZ.HDF
// are there.
TEST_F(QzprintTextsTest, EmptyLines18And19NameNoFiles) {
  dir_.Write("c/QZ.HDF", "@DD\r\n@HH\r\nKopfzeile\r\n");
  dir_.Write("c/QZ.TEX", TextFile(402, {{18, ""}, {19, ""}}));
  auto r = Run({"A"});
  // The suffix is "Text 402" because TextFile fills the lines a test does not name with "Text n".
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\A.KLKText 402"}));
  EXPECT_EQ(Printed().substr(0, 4), "eins") << "no initial sequence and no header";
  EXPECT_EQ(Printed().back(), '\x0C') << "no reset sequence";

  dir_.Write("c/QZ.TEX", TextFile(402, {{19, "KOPF.HDF"}}));
  dir_.Write("c/KOPF.HDF", "@DD\r\n@HH\r\nKopf aus Zeile 19\r\n");
  r = Run({"A"});
  EXPECT_THAT(Printed(), HasSubstr("Kopf aus Zeile 19")) << "without the empty lines the names are used";
}

TEST_F(QzprintTextsTest, MemoryTooShortForTheTextLibraryKeepsTheBuiltInTexts) {
  dir_.Write("c/QZ.TEX", TextFile(402, OwnMessages()));
  // The small heap leaves enough for the program to run but not for the texts, so QZ.TEX is passed
  // over and the run still ends with exit code 0.
  const auto r = Run({}, {}, {{"QZ_HEAP", "31450"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Aufruf :  QZPRINT <Rechenblattname>"}));
  EXPECT_EQ(r.err, "") << "nothing is reported";
}

// The header file named in line 19, with the weekday and month names of
// lines 360 to 378 in its date, printed on Monday, 4 May 2026.
TEST_F(QzprintTextsTest, HeaderFileAndDateNamesComeFromQzTex) {
  const char* const faketime = "/usr/bin/faketime";
  ASSERT_EQ(::access(faketime, X_OK), 0) << "faketime is missing: run scripts/deps.sh";
  // The first line of a header file is the date format, and @VAR1 in the header text is replaced
  // by the date written that way.
  const std::string header = "@DN, @DD. @MN @YYYY\r\n@HH:@MM\r\nStand: @VAR1\r\n";
  dir_.Write("c/QZ.HDF", header);
  dir_.Write("c/KOPF/SEITE.HDF", header);
  const auto run = [&] {
    // qzprint runs as a child of faketime, so Run cannot be used. faketime works by preloading a
    // library, which AddressSanitizer would reject at start without verify_asan_link_order=0; UTC
    // keeps the date independent of the machine's time zone.
    const test::Env env = {{"QZ_DRIVE_C", dir_ / "c"},
                           {"QZ_LPT1", dir_ / "lpt1.prn"},
                           {"TZ", "UTC"},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
    const auto r = test::RunProgram(faketime, {"-f", "2026-05-04 10:00:00", test::BinPath("qzprint"), "A"}, env,
                                    dir_ / "c");
    // An ASSERT would not compile here, since the lambda returns a value.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Printed();
  };
  EXPECT_THAT(run(), HasSubstr("Stand: Montag, 04. May 2026")) << "built-in names without QZ.TEX";

  dir_.Write("c/QZ.TEX", TextFile(402, {{361, "Mo."}, {371, "Mai"}, {19, "KOPF\\SEITE.HDF"}}));
  // QZ.HDF gets a different text, so that falling back to the default name would show in the
  // print.
  dir_.Write("c/QZ.HDF", "@DD@MM@YYYY\r\n@HH\r\nnicht dieser Kopf\r\n");
  EXPECT_THAT(run(), HasSubstr("Stand: Mo., 04. Mai 2026"));
}

TEST_F(QzprintTextsTest, ExampleProductFolderPrintsWithItsOwnTexts) {
  namespace fs = std::filesystem;
  // The runs work on a copy inside drive C, with the product folder as current directory, so that
  // its own text and definition files are the ones found.
  fs::copy(fs::path(QZ_SOURCE_DIR) / "examples/kalkulo", dir_ / "c/KALKULO", fs::copy_options::recursive);
  const test::Env env = {{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", dir_ / "lpt1.prn"}};
  auto r = test::RunProgram("qzprint", {}, env, dir_ / "c/KALKULO");
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Aufruf :  QZPRINT <Rechenblattname>"}));
  r = test::RunProgram("qzprint", {"BERICHT"}, env, dir_ / "c/KALKULO");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALKULO\\BERICHT.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed().substr(0, 2), "\x1B@") << "QZ.PDF, named in line 18";
}

}  // namespace
}  // namespace qz
