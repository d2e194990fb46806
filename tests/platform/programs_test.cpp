// What every program of the set does alike, run as a user runs them: the
// GNU options, the settings files, and the hint at an unmapped drive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace qz {
namespace {

const char* const kPrograms[] = {"qzprint", "zeigtext", "qzinstall"};

// Characters of a UTF-8 line (bytes that do not continue a sequence).
std::size_t Columns(const std::string& line) {
  std::size_t n = 0;
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// --help and --version only as the first argument, on standard output,
// exit code 0, without a terminal and without touching the printer.
TEST(Programs, HelpAndVersionAsTheFirstArgument) {
  test::TempDir dir;
  const test::Env env = {{"QZ_DRIVE_C", dir.Path()}, {"QZ_LPT1", dir / "lpt1.prn"}};
  for (const std::string program : kPrograms) {
    SCOPED_TRACE(program);
    const test::RunResult version = test::RunProgram(program, {"--version"}, env, dir.Path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, program + " (QZ-Begleitprogramme) " QZ_PROJECT_VERSION "\n"
                                     "Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme\n"
                                     "Lizenz MIT: <https://opensource.org/licenses/MIT>\n"
                                     "Dies ist freie Software: Sie d\u00fcrfen sie ver\u00e4ndern und weitergeben.\n"
                                     "Es gibt KEINE GARANTIE, soweit gesetzlich zul\u00e4ssig.\n");
    EXPECT_EQ(version.err, "");

    const test::RunResult help = test::RunProgram(program, {"--help", "BERICHT"}, env, dir.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    const std::vector<std::string> lines = test::Lines(help.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Aufruf: " + program + " ", 0), 0u) << lines[0];
    for (const char* word : {"--help", "--version", "QZ_DRIVE_A", "QZ_LPT1", "QZ_PAPER", "QZ_NUMLOCK", "QZ_MOUSE",
                             "QZ_HEAP", "QZ_CONFIG", "~/.config/qz/qz.conf", "/etc/qz.conf", "man "}) {
      EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // Within 80 columns of a terminal: every character here is one column.
    for (const std::string& line : lines) EXPECT_LE(Columns(line), 80u) << line;
    EXPECT_FALSE(dir.Exists("lpt1.prn"));
  }
  const test::RunResult viewerHelp = test::RunProgram("zeigtext", {"--help"}, env, dir.Path());
  for (const char* sw : {"/Vm", "/Vc", "/Va", "/C+", "/B-"}) EXPECT_NE(viewerHelp.out.find(sw), std::string::npos) << sw;
}

// A text that standard output does not take is no success: a message on
// standard error and exit code 2, as GNU programs give.
TEST(Programs, HelpAndVersionIntoAFullDisk) {
  test::TempDir dir;
  for (const std::string program : kPrograms) {
    for (const std::string option : {"--help", "--version"}) {
      SCOPED_TRACE(program + " " + option);
      const std::string command = test::ShellQuote(test::BinPath(program)) + " " + option + " >/dev/full 2>" +
                                  test::ShellQuote(dir / "err") + " </dev/null";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_EQ(dir.Read("err"), program + ": Schreibfehler auf der Standardausgabe: No space left on device\n");
    }
  }
}

// With one dash it is what it always was: a sheet name for qzprint.
TEST(Programs, OtherDashArgumentsStayNames) {
  test::TempDir dir;
  const test::Env env = {{"QZ_DRIVE_C", dir.Path()}, {"QZ_LPT1", dir / "lpt1.prn"}};
  for (const std::string arg : {"-h", "-help", "-HELP"}) {
    const std::vector<std::string> args = {arg};
    const test::RunResult r = test::RunProgram("qzprint", args, env, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_NE(r.out.find("Datei nicht gefunden"), std::string::npos) << args[0] << r.out;
  }
}

class QzprintSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("home/dos/c/KALK");
    dir_.Write("home/dos/c/KALK/QZ.PDF", "INIT1 27 64\r\n");
    dir_.Write("home/dos/c/KALK/BERICHT.KLK", "Bericht\r\nMiete [  450,00]\r\n");
  }
  void Config(const std::string& text) const { dir_.Write("home/.config/qz/qz.conf", text); }
  test::RunResult Qzprint(test::Env env = {}) const {
    env["HOME"] = dir_ / "home";
    return test::RunProgram("qzprint", {"BERICHT"}, env, dir_ / "home/dos/c/KALK");
  }
  test::TempDir dir_;
};

// The drive and the port from the user's file, "~" as the home directory.
TEST_F(QzprintSettingsFile, DrivesAndPortsFromTheUsersFile) {
  Config("# Laufwerk C: und der Drucker\nQZ_DRIVE_C = ~/dos/c\nQZ_LPT1 = ~/druck.prn\n");
  const test::RunResult r = Qzprint();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("C:\\KALK\\BERICHT.KLK  --> wird gedruckt"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.Read("home/druck.prn").substr(0, 2), "\x1B@");
}

TEST_F(QzprintSettingsFile, TheEnvironmentWinsOverTheFile) {
  Config("QZ_DRIVE_C = ~/dos/c\nQZ_LPT1 = ~/druck.prn\n");
  const test::RunResult r = Qzprint({{"QZ_LPT1", dir_ / "env.prn"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(dir_.Exists("env.prn"));
  EXPECT_FALSE(dir_.Exists("home/druck.prn"));
}

// A bad line is reported once, with the file and its number, and the rest
// of the file counts.
TEST_F(QzprintSettingsFile, ABadLineIsReportedWithItsNumber) {
  Config("QZ_DRIVE_C = ~/dos/c\nQZ_LPT1 ~/druck.prn\nQZ_DRIVE_D = dos/d\nQZ_LPT1 = ~/druck.prn\n");
  const test::RunResult r = Qzprint();
  EXPECT_EQ(r.exitCode, 0);
  const std::string file = dir_ / "home/.config/qz/qz.conf";
  EXPECT_EQ(r.err, file + ":2: \"QZ_LPT1 ~/druck.prn\" ist keine Einstellung NAME = Wert, Zeile ignoriert\n" +
                       file + ":3: QZ_DRIVE_D: kein absoluter Pfad (\"dos/d\"), Einstellung ignoriert\n");
  EXPECT_TRUE(dir_.Exists("home/druck.prn"));
}

// The file's mistakes come in the order of its lines, whether the line is
// no setting or its value is bad, and the user's file after /etc's.
TEST_F(QzprintSettingsFile, ReportsComeInLineOrder) {
  Config("QZ_HEAP = viel\nQZ_DRIVE_D = dos/d\nQZ_LPT1 ~/druck.prn\nQZ_DRIVE_C = ~/dos/c\nQZ_FARBE = 1\n");
  const test::RunResult r = Qzprint();
  const std::string file = dir_ / "home/.config/qz/qz.conf";
  const std::vector<std::string> lines = test::Lines(r.err);
  ASSERT_EQ(lines.size(), 4u) << r.err;
  const char* const numbers[] = {":1: QZ_HEAP", ":2: QZ_DRIVE_D", ":3: \"QZ_LPT1", ":5: \"QZ_FARBE"};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(file + numbers[i], 0), 0u) << lines[i];
}

// A name set twice is reported at its second line and the first stands;
// a QZ_NUMLOCK other than 0 or 1 is reported as QZ_MOUSE's would be.
TEST_F(QzprintSettingsFile, ANameSetTwiceAndABadNumLockAreReported) {
  Config("QZ_DRIVE_C = ~/dos/c\nQZ_NUMLOCK = ja\nQZ_DRIVE_C = /\n");
  const test::RunResult r = Qzprint({{"QZ_NUMLOCK", "2"}});
  const std::string file = dir_ / "home/.config/qz/qz.conf";
  EXPECT_EQ(r.err, "QZ_NUMLOCK: Wert \"2\" ist weder 0 noch 1, Einstellung ignoriert\n" + file +
                       ":3: QZ_DRIVE_C ist schon in Zeile 1 gesetzt, Zeile ignoriert\n");
  EXPECT_NE(r.out.find("C:\\KALK\\BERICHT.KLK  --> wird gedruckt"), std::string::npos) << r.out;
  const std::vector<std::string> fromFile = test::Lines(Qzprint().err);
  ASSERT_FALSE(fromFile.empty());
  EXPECT_EQ(fromFile[0], file + ":2: QZ_NUMLOCK: Wert \"ja\" ist weder 0 noch 1, Einstellung ignoriert");
}

// QZ_CONFIG names the one file to read; the user's file is not read then.
TEST_F(QzprintSettingsFile, QzConfigNamesTheFile) {
  Config("QZ_DRIVE_C = /\nQZ_LPT1 = ~/druck.prn\n");
  dir_.Write("anders.conf", "QZ_DRIVE_C=" + (dir_ / "home/dos/c") + "\nQZ_LPT2 = x\nQZ_LPT1=" + (dir_ / "anders.prn"));
  const test::RunResult r = Qzprint({{"QZ_CONFIG", dir_ / "anders.conf"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("C:\\KALK\\BERICHT.KLK"), std::string::npos) << r.out;
  EXPECT_TRUE(dir_.Exists("anders.prn"));
  EXPECT_FALSE(dir_.Exists("home/druck.prn"));

  const test::RunResult missing = Qzprint({{"QZ_CONFIG", dir_ / "fehlt.conf"}});
  EXPECT_EQ(missing.err, dir_ / "fehlt.conf" + ": Einstellungsdatei nicht lesbar (nicht vorhanden), ignoriert\n");
}

// After the program's own message, which stays as it was, one line names
// the setting that would map the drive.
TEST(Programs, AnUnmappedDriveIsNamed) {
  test::TempDir dir;
  dir.Write("QZ.PDF", "");
  const test::Env env = {{"QZ_DRIVE_C", dir.Path()}, {"QZ_LPT1", dir / "lpt1.prn"}};
  struct Case {
    std::string arg;
    std::string err;
  };
  const Case cases[] = {
      {"A:\\BERICHT", "QZ_DRIVE_A ist nicht gesetzt\n"},
      {"q:bericht", "QZ_DRIVE_Q ist nicht gesetzt\n"},
      {"C:\\FEHLT\\BERICHT", ""},  // a missing folder on a mapped drive
  };
  for (const Case& c : cases) {
    const test::RunResult r = test::RunProgram("qzprint", {c.arg}, env, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << c.arg;
    EXPECT_EQ(r.out.substr(r.out.size() - 21), "\nPfad nicht gefunden\n") << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
  }
}

// The print utility prints the sheets of a floppy image on A:, in name
// order, as it prints those of a folder.
TEST(Programs, QzprintPrintsTheSheetsOfAnImage) {
  if (const std::string tool = test::MissingTool({"mkfs.fat", "mcopy"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  test::TempDir dir;
  const std::string kalkulo = std::string(QZ_SOURCE_DIR) + "/examples/kalkulo/";
  const std::string img = dir / "DISK1.IMG";
  ASSERT_EQ(std::system(("mkfs.fat -C " + test::ShellQuote(img) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " +
                         test::ShellQuote(img) + " " + test::ShellQuote(kalkulo + "HAUSHALT.KLK") + " " +
                         test::ShellQuote(kalkulo + "BERICHT.KLK") + " ::/")
                            .c_str()),
            0);
  for (const char* f : {"QZ.PDF", "QZ.HDF", "QZ.TEX"}) {
    std::ifstream in(kalkulo + f, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    dir.Write(std::string("c/") + f, bytes.str());
  }
  const test::RunResult r = test::RunProgram(
      "qzprint", {"A:\\*"}, {{"QZ_DRIVE_A", img}, {"QZ_DRIVE_C", dir / "c"}, {"QZ_LPT1", dir / "lpt1.prn"}}, dir / "c");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = test::Lines(r.out);
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2], "A:\\BERICHT.KLK  --> wird gedruckt");
  EXPECT_EQ(lines[3], "A:\\HAUSHALT.KLK  --> wird gedruckt");
  EXPECT_NE(dir.Read("lpt1.prn").find("Haushalt"), std::string::npos);
}


// The sheet lines qzprint writes ("...  --> wird gedruckt"), and its
// messages after the banner.
std::vector<std::string> PrintedLines(const std::string& out) {
  std::vector<std::string> lines = test::Lines(out);
  lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
  return lines;
}

// With C: over x and the current directory x/sub/y, a D: over x/sub
// spelled with "/./", "//" or through a link is the drive that holds it
// most closely: the sheet is D:\Y's.
TEST(Programs, QzprintCurrentDriveByFolderIdentity) {
  test::TempDir dir;
  dir.Write("x/sub/y/A.KLK", "Bericht\r\nMiete [  450,00]\r\n");
  ASSERT_EQ(::symlink((dir / "x/sub").c_str(), (dir / "link").c_str()), 0);
  for (const std::string& d : {dir / "x/./sub", dir / "x//sub", dir / "link"}) {
    const test::RunResult r = test::RunProgram(
        "qzprint", {"A"}, {{"QZ_DRIVE_C", dir / "x"}, {"QZ_DRIVE_D", d}, {"QZ_LPT1", dir / "lpt1.prn"}}, dir / "x/sub/y");
    EXPECT_EQ(r.exitCode, 0) << d;
    EXPECT_EQ(r.err, "") << d;
    EXPECT_EQ(PrintedLines(r.out), std::vector<std::string>{"D:\\Y\\A.KLK  --> wird gedruckt"}) << d;
  }
}

// A host path where a sheet name is expected: an existing sheet, or a
// pattern after an existing folder, stands for its DOS path on the drive
// that holds it; a folder on no drive becomes the next free letter, which
// standard error names.
TEST(Programs, QzprintTakesHostPaths) {
  test::TempDir dir;
  const std::string sheet = "Bericht\r\nMiete [  450,00]\r\n";
  for (const char* name : {"c/kalk/HAUSHALT.KLK", "c/kalk/Neben kosten.KLK", "aussen/PRIVAT.KLK", "home/briefe/B.KLK"}) {
    dir.Write(name, sheet);
  }
  dir.Write("c/kalk/QZ.PDF", "");
  const struct {
    std::string arg;
    std::vector<std::string> printed;
    std::string err;
  } cases[] = {
      {dir / "c/kalk/*", {"C:\\KALK\\HAUSHALT.KLK  --> wird gedruckt", "C:\\KALK\\NEBEN KOSTEN.KLK  --> wird gedruckt"}, ""},
      {dir / "c/kalk/Neben kosten.KLK", {"C:\\KALK\\NEBEN KOSTEN.KLK  --> wird gedruckt"}, ""},
      {dir / "c/kalk/H*.klk", {"C:\\KALK\\HAUSHALT.KLK  --> wird gedruckt"}, ""},
      {dir / "aussen/PRIVAT.KLK",
       {"D:\\PRIVAT.KLK  --> wird gedruckt"},
       "Das Verzeichnis \"" + (dir / "aussen") + "\" liegt auf keinem Laufwerk und ist D:\\\n"},
      {"~/briefe/*", {"D:\\B.KLK  --> wird gedruckt"},
       "Das Verzeichnis \"" + (dir / "home/briefe") + "\" liegt auf keinem Laufwerk und ist D:\\\n"},
      // A DOS path with forward slashes that names no host entry stays one.
      {"/kalk/HAUSHALT", {"C:\\KALK\\HAUSHALT.KLK  --> wird gedruckt"}, ""},
  };
  for (const auto& c : cases) {
    const test::RunResult r = test::RunProgram(
        "qzprint", {c.arg}, {{"QZ_DRIVE_C", dir / "c"}, {"QZ_LPT1", dir / "lpt1.prn"}, {"HOME", dir / "home"}, {"QZ_CONFIG", ""}},
        dir / "c/kalk");
    EXPECT_EQ(r.exitCode, 0) << c.arg;
    EXPECT_EQ(PrintedLines(r.out), c.printed) << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
  }
  // As the user types it in the sheets' own folder, mapped as C:.
  const test::RunResult here = test::RunProgram(
      "qzprint", {dir / "c/kalk/*"}, {{"QZ_DRIVE_C", dir / "c/kalk"}, {"QZ_LPT1", dir / "lpt1.prn"}}, dir / "c/kalk");
  EXPECT_EQ(PrintedLines(here.out),
            (std::vector<std::string>{"C:\\HAUSHALT.KLK  --> wird gedruckt", "C:\\NEBEN KOSTEN.KLK  --> wird gedruckt"}));
  EXPECT_EQ(here.err, "");
}

// `utf8` in character set `set` as the iconv program converts it.
std::string Iconv(const std::string& utf8, const std::string& set) {
  const auto r = test::RunProgram("/usr/bin/iconv", {"-f", "UTF-8", "-t", set + "//TRANSLIT"}, {}, "/", {{"", utf8}});
  EXPECT_EQ(r.exitCode, 0) << set << ": " << r.err;
  return r.out;
}

// `utf8` in ASCII as a line of the screen shows it: each German letter as
// its letter without the dots, ß as s; nothing else beyond ASCII is in
// these texts.
std::string GermanInAscii(std::string text) {
  const std::pair<std::string, std::string> letters[] = {{"ä", "a"}, {"ö", "o"}, {"ü", "u"}, {"Ä", "A"},
                                                         {"Ö", "O"}, {"Ü", "U"}, {"ß", "s"}};
  for (const auto& [from, to] : letters) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) text.replace(at, from.size(), to);
  }
  for (char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << text;
  return text;
}

// What the programs write to standard output and standard error, in the
// character set of the locale: qzprint's lines for the example product
// (its banner, the device error with its umlaut), a settings report (a
// drive that is no medium), --help. In UTF-8 as they are; in ISO-8859-1
// and -15 (made with localedef into a folder of the test's) as iconv
// converts them; in the C locale in ASCII. Printer bytes stay as they are.
TEST(Programs, PlainOutputInTheLocalesCharacterSet) {
  test::TempDir dir;
  dir.MakeDir("c");
  std::filesystem::copy(std::filesystem::path(QZ_SOURCE_DIR) / "examples/kalkulo", dir / "c/KALKULO",
                        std::filesystem::copy_options::recursive);
  dir.MakeDir("c/KALKULO/ORDNER.KLK");  // a sheet that cannot be read: the device error
  dir.Write("leer.img", "");
  const test::Env env = {{"QZ_DRIVE_C", dir / "c"}, {"QZ_LPT1", dir / "lpt1.prn"}, {"QZ_DRIVE_X", dir / "leer.img"}};
  struct Output {
    std::string print, printErrors, device, help;
    std::string printed;  // the printer's bytes
  };
  auto run = [&](const std::string& locale, const std::string& locpath) {
    test::Env e = env;
    e["LC_ALL"] = locale;
    if (!locpath.empty()) e["LOCPATH"] = locpath;
    Output o;
    std::filesystem::remove(dir / "lpt1.prn");
    const auto print = test::RunProgram("qzprint", {"BERICHT"}, e, dir / "c/KALKULO");
    EXPECT_EQ(print.exitCode, 0) << print.err;
    o.print = print.out;
    o.printErrors = print.err;
    o.printed = dir.Read("lpt1.prn");
    o.device = test::RunProgram("qzprint", {"ORDNER"}, e, dir / "c/KALKULO").out;
    o.help = test::RunProgram("qzprint", {"--help"}, e, dir / "c/KALKULO").out;
    return o;
  };
  const std::string banner =
      "QZPRINT  Version 1.0  -  Rechenbl\u00e4tter als Formulare drucken\n"
      "Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme\n";
  const Output utf8 = run("C.UTF-8", "");
  EXPECT_EQ(utf8.print, banner + "C:\\KALKULO\\BERICHT.KLK  --> wird gedruckt\n");
  EXPECT_EQ(utf8.printErrors, "QZ_DRIVE_X: Datei \"" + (dir / "leer.img") +
                                  "\" ist kein Datentr\u00e4ger (leere Datei), Einstellung ignoriert\n");
  EXPECT_EQ(utf8.device, banner + "\nGer\u00e4te-Fehler (KLK-Datei, Laufwerk oder Drucker)\n");
  EXPECT_NE(utf8.help.find("w\u00e4hrend"), std::string::npos) << utf8.help;
  EXPECT_FALSE(utf8.printed.empty());

  std::string skipped;
  for (const std::string charmap : {"ISO-8859-1", "ISO-8859-15"}) {
    SCOPED_TRACE(charmap);
    std::string why;
    const auto locpath = test::MakeGermanLocale(dir, charmap, why);
    if (!locpath) {
      skipped += why + " ";
      continue;
    }
    const Output o = run("de_DE." + charmap, *locpath);
    EXPECT_EQ(o.print, Iconv(utf8.print, charmap));
    EXPECT_EQ(o.printErrors, Iconv(utf8.printErrors, charmap));
    EXPECT_EQ(o.device, Iconv(utf8.device, charmap));
    EXPECT_EQ(o.help, Iconv(utf8.help, charmap));
    EXPECT_EQ(o.printed, utf8.printed);
  }
  const Output ascii = run("C", "");
  EXPECT_EQ(ascii.print, GermanInAscii(utf8.print));
  EXPECT_EQ(ascii.printErrors, GermanInAscii(utf8.printErrors));
  EXPECT_EQ(ascii.device, GermanInAscii(utf8.device));
  EXPECT_EQ(ascii.help, GermanInAscii(utf8.help));
  EXPECT_EQ(ascii.printed, utf8.printed);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace qz
