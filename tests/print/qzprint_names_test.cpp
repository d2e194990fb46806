// qzprint on names and texts from outside that a terminal, the DOS side or
// its 255-character paths could take for something else: control bytes,
// backslashes in host names, paths past the limit.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "text_file.h"

namespace qz {
namespace {

const char* const kBanner1 = "QZPRINT  Version 1.0  -  Rechenbl\xC3\xA4tter als Formulare drucken";
const char* const kBanner2 = "Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme";
const std::string kEscGlyph = "\xE2\x86\x90";  // U+2190, ESC on the PC screen
const std::string kBelGlyph = "\xE2\x80\xA2";  // U+2022, BEL

// A sheet whose first line is its title and whose second is printed.
std::string SheetText(const std::string& line) { return "Titel\r\n" + line + "\r\n"; }

std::vector<std::string> Screen(std::initializer_list<std::string> lines) {
  std::vector<std::string> out = {kBanner1, kBanner2};
  out.insert(out.end(), lines);
  return out;
}

// Whether the output holds a byte that a terminal acts on, other than the
// line ends.
bool HasControl(const std::string& text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  }
  return false;
}

class QzprintNames : public ::testing::Test {
 protected:
  test::RunResult Run(const std::string& cwd, const std::vector<std::string>& args, test::Env more = {}) {
    test::Env env = {{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", dir_ / "lpt1.prn"}};
    for (auto& [k, v] : more) env[k] = v;
    return test::RunProgram("qzprint", args, env, dir_ / ("c/" + cwd));
  }
  std::string Printed() const { return dir_.Read("lpt1.prn"); }
  test::TempDir dir_;
};

TEST_F(QzprintNames, ControlBytesOfNamesAndTextsReachTheScreenAsGlyphs) {
  dir_.Write("c/k/\x1B]0;titel\x07.klk", SheetText("eins"));
  dir_.Write("c/k/\x1B[31mrot.klk", SheetText("zwei"));
  auto r = Run("k", {"*"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(HasControl(r.out)) << r.out;
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\K\\" + kEscGlyph + "[31MROT.KLK  --> wird gedruckt",
                                        "C:\\K\\" + kEscGlyph + "]0;TITEL" + kBelGlyph + ".KLK  --> wird gedruckt"}));

  // The product's texts come from a file too.
  dir_.Write("c/k/QZ.TEX", test::TextFile(402, {{402, " \x1B[2J\x1B[H ist dran\x07"}}));
  r = Run("k", {"*"});
  EXPECT_FALSE(HasControl(r.out)) << r.out;
  ASSERT_EQ(test::Lines(r.out).size(), 4u) << r.out;
  EXPECT_EQ(test::Lines(r.out)[2],
            "C:\\K\\" + kEscGlyph + "[31MROT.KLK " + kEscGlyph + "[2J" + kEscGlyph + "[H ist dran" + kBelGlyph);

  // So do the settings, quoted in the report of a bad one.
  r = Run("k", {"NICHTDA"}, {{"QZ_HEAP", "\x1B]0;x\x07"}});
  EXPECT_FALSE(HasControl(r.err)) << r.err;
  EXPECT_EQ(test::Lines(r.err),
            std::vector<std::string>{"QZ_HEAP: Wert \"" + kEscGlyph + "]0;x" + kBelGlyph +
                                     "\" ist keine Byte-Zahl, Einstellung ignoriert"});
}

// "a\b.klk" on the host would be the file B.KLK of directory A on the DOS
// side: no DOS name, so it is not in the directory, and neither "*" nor
// "a?b" reaches it or the other file.
TEST_F(QzprintNames, HostNamesWithABackslashAreNotOnTheDosSide) {
  dir_.Write("c/k/a\\b.klk", SheetText("Schraegstrich"));
  dir_.Write("c/k/a/b.klk", SheetText("Unterordner"));
  dir_.Write("c/k/ok.klk", SheetText("Richtig"));
  auto r = Run("k", {"*"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\K\\OK.KLK  --> wird gedruckt"}));
  EXPECT_NE(Printed().find("Richtig"), std::string::npos);
  EXPECT_EQ(Printed().find("Schraegstrich"), std::string::npos);

  const std::string last = Printed();
  r = Run("k", {"a?b"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Datei nicht gefunden"}));
  EXPECT_EQ(Printed(), last) << "neither file is printed, and the last print stays";
}

// A folder under drive C: whose DOS path ("C:\\...") is `dosLength`
// characters long: folders of 50 characters, the last one what is left.
std::string DeepFolder(std::size_t dosLength) {
  const std::size_t full = (dosLength - 4) / 51;
  std::string rel;
  for (std::size_t i = 0; i < full; ++i) rel += std::string(50, static_cast<char>('a' + i)) + "/";
  return rel + std::string(dosLength - 3 - 51 * full, 'z');
}

std::string DosOf(const std::string& rel) {
  std::string dos = "C:\\";
  for (char c : rel) dos += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return dos;
}

// A full name of up to 255 characters is printed; a longer one, or a
// pattern past the limit, is not found, though its first 255 characters
// would name a file that exists.
TEST_F(QzprintNames, PathsPastTheDosLimitAreNotFoundNeverCut) {
  struct Case {
    const char* what;
    std::size_t folder;  // DOS length of the current directory
    std::vector<std::string> files;
    std::string arg;
    bool printed;
    const char* message;
  };
  const std::string stars(300, '*');
  const Case cases[] = {
      {"KFZ.KLK at 255 characters", 247, {"KFZ.KLK"}, "KFZ", true, ""},
      {"KFZ.KLK at 256, KFZ.KL at 255", 248, {"KFZ.KLK", "KFZ.KL"}, "KFZ", false, "Datei nicht gefunden"},
      {"KFZ.KLK at 257, KFZ.K at 255", 249, {"KFZ.KLK", "KFZ.K"}, "KFZ", false, "Datei nicht gefunden"},
      {"a match of * at 256", 248, {"KFZ.KLK"}, "*", false, "Datei nicht gefunden"},
      {"the folder at 256", 256, {"KFZ.KLK"}, "KFZ", false, "Pfad nicht gefunden"},
      {"300 asterisks", 10, {"QZ.HDF", "LPT1.PRN", "NOTIZ.TXT", "A.KLK"}, stars, false, "Datei nicht gefunden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = DeepFolder(c.folder);
    ASSERT_EQ(DosOf(folder).size(), c.folder);
    for (const std::string& f : c.files) dir_.Write("c/" + folder + "/" + f, SheetText(f));
    const auto r = Run(folder, {c.arg});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.printed) {
      EXPECT_EQ(test::Lines(r.out), Screen({DosOf(folder) + "\\KFZ.KLK  --> wird gedruckt"}));
      EXPECT_NE(Printed().find("KFZ.KLK"), std::string::npos);
    } else {
      EXPECT_EQ(test::Lines(r.out), Screen({"", c.message}));
      EXPECT_EQ(Printed(), "") << "no sheet is printed";
    }
    std::filesystem::remove_all(dir_ / "c");
    std::filesystem::remove(dir_ / "lpt1.prn");
  }
}

}  // namespace
}  // namespace qz
