// qzprint run as a user runs it: a process in a temporary drive folder,
// LPT1 sent to a file, keys on standard input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

#include "crafted_archives.h"
#include "test_support.h"

namespace qz {
namespace {

const char* const kBanner1 = "QZPRINT  Version 1.0  -  Rechenbl\xC3\xA4tter als Formulare drucken";
const char* const kBanner2 = "Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme";
const char* const kPrompt = "Weiter drucken (J/N)?";
const std::string kInit = "\x1B@\x1BR\x02";
const std::string kReinit = "\x1B@";
const std::string kDefinition = "INIT1 27 64\r\nINIT2 27 82 2\r\nREINIT 27 64\r\n";

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The 22 rows of a sheet whose only lines are those given (line number to
// its 25-character printed text), each ended by CR LF, then the form feed.
std::string Page(const std::map<int, std::string>& printed) {
  std::string out;
  for (int r = 1; r <= 22; ++r) {
    for (int line : {r, r + 22, r + 44}) {
      auto it = printed.find(line);
      std::string text = it == printed.end() ? "" : it->second;
      text.resize(25, ' ');
      out += text;
    }
    out += "\r\n";
  }
  return out + "\x0C";
}

class QzprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("c/KALK");
    dir_.Write("c/KALK/QZ.PDF", kDefinition);
  }
  test::Env Env() const { return {{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", dir_ / "lpt1.prn"}}; }
  test::RunResult Run(std::vector<std::string> args, const std::vector<test::InputStep>& input = {},
                      test::Env env = {}) {
    test::Env all = Env();
    for (auto& [k, v] : env) all[k] = v;
    return test::RunProgram("qzprint", args, all, dir_ / "c/KALK", input);
  }
  std::string Printed() const { return dir_.Read("lpt1.prn"); }
  bool PrinterOpened() const { return dir_.Exists("lpt1.prn"); }
  void Sheet(const std::string& name, const std::string& bytes) const { dir_.Write("c/KALK/" + name, bytes); }
  test::TempDir dir_;
};

std::vector<std::string> Screen(std::initializer_list<std::string> lines) {
  std::vector<std::string> out = {kBanner1, kBanner2};
  out.insert(out.end(), lines);
  return out;
}

TEST_F(QzprintTest, NoArgumentShowsUsageAndOpensNoPrinter) {
  const auto r = Run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Aufruf :  QZPRINT <Rechenblattname>"}));
  EXPECT_FALSE(PrinterOpened());
}

TEST_F(QzprintTest, OneSheetWithItsFieldAsUnderscores) {
  Sheet("BERICHT.KLK", "Bericht\r\nMiete [  450,00]\r\n");
  const std::string page = Page({{1, "Miete  ________"}});
  for (const std::string arg : {"BERICHT", "bericht.klk", "C:\\KALK\\Bericht", "../kalk/bericht"}) {
    const auto r = Run({arg});
    EXPECT_EQ(r.exitCode, 0) << arg;
    EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\BERICHT.KLK  --> wird gedruckt"})) << arg;
    EXPECT_EQ(Printed(), kInit + page + kReinit) << arg;
  }
  // The first row by itself: 'Miete', two blanks, eight underscores in
  // columns 8 to 15, blanks up to column 75, CR LF.
  EXPECT_EQ(Printed().substr(kInit.size(), 77), "Miete  ________" + Blanks(60) + "\r\n");
}

TEST_F(QzprintTest, ThreeColumnsOfTwentyTwoLines) {
  std::string bytes = "Spalten\r\n";
  for (int i = 1; i <= 66; ++i) bytes += "L" + std::to_string(i) + (i % 2 ? " [" + std::to_string(i) + "]" : "") + "\r\n";
  Sheet("SPALTEN.KLK", bytes);
  std::map<int, std::string> printed;
  for (int i = 1; i <= 66; ++i) {
    const std::string name = "L" + std::to_string(i);
    printed[i] = i % 2 ? name + " " + std::string(std::to_string(i).size() + 2, '_') : name;
    if (i % 2) printed[i] = name + "  " + std::string(std::to_string(i).size(), '_');
  }
  ASSERT_EQ(Run({"SPALTEN"}).exitCode, 0);
  EXPECT_EQ(Printed(), kInit + Page(printed) + kReinit);
}

TEST_F(QzprintTest, EverySheetInNameOrderOnItsOwnPage) {
  Sheet("b.klk", "B\r\nzwei\r\n");
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("C.KLK", "C\r\ndrei\r\n");
  Sheet("D.TXT", "D\r\nnicht\r\n");
  const auto r = Run({"*"});
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\A.KLK  --> wird gedruckt", "C:\\KALK\\B.KLK  --> wird gedruckt",
                                        "C:\\KALK\\C.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + Page({{1, "zwei"}}) + Page({{1, "drei"}}) + kReinit);
}

// Started in a folder that no drive holds, with A: and C: mapped
// elsewhere: the folder becomes D:, the lowest letter from C: on that
// nothing maps, and A: and C: keep their folders.
TEST_F(QzprintTest, FolderOnNoDriveBecomesTheLowestFreeLetter) {
  dir_.MakeDir("a");
  dir_.Write("a/PRIVAT.KLK", "Diskette\r\nfalsch\r\n");
  dir_.Write("privat/QZ.PDF", kDefinition);
  dir_.Write("privat/PRIVAT.KLK", "Privat\r\neins\r\n");
  test::Env env = Env();
  env["QZ_DRIVE_A"] = dir_ / "a";
  const auto r = test::RunProgram("qzprint", {"PRIVAT"}, env, dir_ / "privat");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"D:\\PRIVAT.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + kReinit);
  EXPECT_EQ(test::Lines(r.err), std::vector<std::string>{"Das aktuelle Verzeichnis \"" + (dir_ / "privat") +
                                                          "\" liegt auf keinem Laufwerk und ist D:\\"});
  const auto a = test::RunProgram("qzprint", {"A:\\PRIVAT"}, env, dir_ / "privat");
  EXPECT_EQ(test::Lines(a.out), Screen({"A:\\PRIVAT.KLK  --> wird gedruckt"})) << "A: is still the medium";
}

// C: is "/" only when nothing sets it: an empty QZ_DRIVE_C leaves no C:,
// a missing folder leaves C: unmapped too (reported), and the folder the
// program starts in then becomes D:, as C: is named.
TEST_F(QzprintTest, DefaultRootDriveHoldsOnlyWhenNothingSetsIt) {
  dir_.Write("privat/PRIVAT.KLK", "Privat\r\neins\r\n");
  std::string dosFolder = "C:";
  for (const char c : dir_ / "privat") {
    dosFolder += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string note = "Das aktuelle Verzeichnis \"" + (dir_ / "privat") + "\" liegt auf keinem Laufwerk und ist D:\\";
  const struct {
    std::optional<std::string> value;
    std::string sheet;
    std::vector<std::string> err;
  } cases[] = {
      {std::nullopt, dosFolder + "\\PRIVAT.KLK", {}},
      {"", "D:\\PRIVAT.KLK", {note}},
      {dir_ / "dos-c",
       "D:\\PRIVAT.KLK",
       {"QZ_DRIVE_C: Verzeichnis \"" + (dir_ / "dos-c") + "\" nicht vorhanden, Einstellung ignoriert", note}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    test::Env env = {{"QZ_LPT1", dir_ / "lpt1.prn"}};
    if (c.value) env["QZ_DRIVE_C"] = *c.value;
    const auto r = test::RunProgram("qzprint", {"PRIVAT"}, env, dir_ / "privat");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(test::Lines(r.out), Screen({c.sheet + "  --> wird gedruckt"}));
    EXPECT_EQ(test::Lines(r.err), c.err);
  }
}

TEST_F(QzprintTest, ArgumentMessagesEndTheRunBeforeThePrinterOpens) {
  Sheet("BERICHT.KLK", "B\r\nx\r\n");
  struct Case { std::string arg; std::vector<std::string> screen; };
  const Case cases[] = {
      {"BERICHT.TXT", Screen({"", "Falscher Datei-Typ"})},
      {"BERICHT.K*", Screen({"", "Falscher Datei-Typ"})},
      {"C:\\FEHLT\\BERICHT", Screen({"", "Pfad nicht gefunden"})},
      {"C:\\FEHLT\\BERICHT.TXT", Screen({"", "Pfad nicht gefunden", "", "Falscher Datei-Typ"})},
      {"Q:\\BERICHT", Screen({"", "Pfad nicht gefunden"})},
      {[] {
         std::string deep;
         while (deep.size() < 300) deep += "VERZEICH\\";
         return deep + "X";
       }(),
       Screen({"", "Pfad nicht gefunden"})},
  };
  for (const auto& c : cases) {
    const auto r = Run({c.arg});
    EXPECT_EQ(r.exitCode, 0) << c.arg;
    EXPECT_EQ(test::Lines(r.out), c.screen) << c.arg;
    EXPECT_FALSE(PrinterOpened()) << c.arg;
  }
}

const char* const kDeviceError = "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)";

// The modification time of a host file, in nanoseconds.
std::optional<long long> ModifiedAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// A typo costs nothing: a run that prints no sheet leaves the port's target
// as it was. A file keeps the last print's bytes and time, a command is not
// started, a virtual printer makes no file.
TEST_F(QzprintTest, ARunThatPrintsNoSheetLeavesThePrinterUntouched) {
  Sheet("HAUSHALT.KLK", "Haushalt\r\nMiete [  450,00]\r\n");
  Sheet("KAPUTT.KLK", "Kaputt\r\nSumme []\r\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> screen;
    std::string err;
  };
  const Case cases[] = {
      {{"HAUSHLT"}, 0, Screen({"", "Datei nicht gefunden"}), ""},
      {{std::string(300, 'A')}, 0, Screen({"", "Datei nicht gefunden"}), ""},
      {{"KAPUTT"}, 0, Screen({"", kDeviceError}), ""},
      {{"-h"}, 0, Screen({"", "Datei nicht gefunden"}), ""},  // the sheet -H.KLK
      {{"--hlep"}, 2, {}, "qzprint: unbekannte Option \"--hlep\"\nAufruf: qzprint RECHENBLATT | --help | --version\n"},
      {{"HAUSHALT", "--laser"}, 2, {},
       "qzprint: unbekannte Option \"--laser\"\nAufruf: qzprint RECHENBLATT | --help | --version\n"},
  };
  const std::string marker = dir_ / "gestartet";
  const std::string lastPrint = "der letzte Druck\r\n\f";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A file with the last print, made a minute ago.
    dir_.Write("lpt1.prn", lastPrint);
    const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "lpt1.prn").c_str(), past, 0), 0);
    const auto before = ModifiedAt(dir_ / "lpt1.prn");
    const auto file = Run(c.args);
    EXPECT_EQ(file.exitCode, c.exitCode);
    if (c.screen.empty()) {
      EXPECT_EQ(file.out, "") << "a usage error prints no banner";
    } else {
      EXPECT_EQ(test::Lines(file.out), c.screen);
    }
    EXPECT_EQ(file.err, c.err);
    EXPECT_EQ(Printed(), lastPrint);
    EXPECT_EQ(ModifiedAt(dir_ / "lpt1.prn"), before);

    const auto command = Run(c.args, {}, {{"QZ_LPT1", "|touch '" + marker + "'; cat >/dev/null"}});
    EXPECT_EQ(command.exitCode, c.exitCode);
    EXPECT_FALSE(dir_.Exists("gestartet")) << "the printer command was started";

    const auto pdf = Run(c.args, {}, {{"QZ_LPT1", "pdf:" + (dir_ / "forms.pdf")}});
    EXPECT_EQ(pdf.exitCode, c.exitCode);
    EXPECT_EQ(pdf.err, c.err);
    EXPECT_FALSE(dir_.Exists("forms.pdf"));
  }
  // The same file target, with a sheet that is found, is printed into.
  ASSERT_EQ(Run({"HAUSHALT"}).exitCode, 0);
  EXPECT_EQ(Printed(), kInit + Page({{1, "Miete  ________"}}) + kReinit);
}

TEST_F(QzprintTest, FaultySheetEndsTheRunWithoutReset) {
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("B.KLK", "B\r\nSumme []\r\n");
  Sheet("C.KLK", "C\r\ndrei\r\n");
  const auto r = Run({"*"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\A.KLK  --> wird gedruckt", "",
                                        "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}));
}

TEST_F(QzprintTest, DirectoryMatchingThePatternIsADeviceError) {
  dir_.MakeDir("c/KALK/ORDNER.KLK");
  const auto r = Run({"*"});
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)"}));
  EXPECT_FALSE(PrinterOpened());
}

TEST_F(QzprintTest, EmptyAndBinarySheetsGiveTheDeviceMessage) {
  for (const std::string& bytes : {std::string(""), std::string("Nur Titel\r\n"), std::string("\x00\x01[\x02\xFF", 5)}) {
    Sheet("X.KLK", bytes);
    const auto r = Run({"X"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(test::Lines(r.out).back(), "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)");
  }
}

TEST_F(QzprintTest, HugeLinesAndDefinitionsAreReadSafely) {
  Sheet("LANG.KLK", "Titel " + std::string(100000, 'T') + "\r\nMiete [1]" + std::string(100000, 'x') + "\r\n");
  std::string definition = kDefinition;
  for (int i = 0; i < 10000; ++i) definition += "FETTEIN 27 69\r\n";
  dir_.Write("c/KALK/QZ.PDF", definition);
  const auto r = Run({"LANG"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\LANG.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "Miete  _ xxxxxxxxxxxxxxxx"}}) + kReinit)
      << "a definition over 200 lines keeps what it set";
}

// A port that is not ready prints nothing and says why: message 7, one
// line on standard error with the port, its target and the host's reason,
// and exit code 1.
TEST_F(QzprintTest, APortThatIsNotReadyIsNamedWithItsReason) {
  Sheet("A.KLK", "A\r\neins\r\n");
  const std::string quotedHome =
      " (\"~\" ist hier ein Ordnername: in Anf\xC3\xBChrungszeichen ersetzt die Shell ~ nicht durch den "
      "Heimatordner)";
  // A folder its user may not write into; root may write anywhere, so the
  // run is then made as nobody.
  dir_.MakeDir("zu");
  ASSERT_EQ(::chmod((dir_ / "zu").c_str(), 0555), 0);
  std::vector<std::string> asUser;
  if (::geteuid() == 0) {
    asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", test::BinPath("qzprint"), "*"};
    for (const std::string& d : {dir_.Path(), dir_ / "c", dir_ / "c/KALK"}) ::chmod(d.c_str(), 0755);
  }
  struct Case {
    std::string lpt1;
    std::string shown;  // the target as the setting names it: relative ones from the current folder
    std::string why;
  };
  const std::string here = dir_ / "c/KALK/";
  const Case cases[] = {
      {dir_ / "fehlt/lpt1.prn", dir_ / "fehlt/lpt1.prn", "No such file or directory"},
      {dir_ / "zu/lpt1.prn", dir_ / "zu/lpt1.prn", "Permission denied"},
      {"pdf:" + (dir_ / "neu/forms.pdf"), "pdf:" + (dir_ / "neu/forms.pdf"), "No such file or directory"},
      {"~/lpt1.prn", here + "~/lpt1.prn", "No such file or directory" + quotedHome},
      {"pdf:~/forms.pdf", "pdf:" + here + "~/forms.pdf", "No such file or directory" + quotedHome},
      {"pdf:QZ.PDF", "pdf:" + here + "QZ.PDF", "ist eine Eingabedatei dieses Laufs"},
      {"A.KLK", here + "A.KLK", "ist eine Eingabedatei dieses Laufs"},
      {dir_ / "c", dir_ / "c", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1);
    test::Env env = Env();
    env["QZ_LPT1"] = c.lpt1;
    const auto r = asUser.empty() ? Run({"*"}, {}, env)
                                  : test::RunProgram(asUser[0], {asUser.begin() + 1, asUser.end()}, env, here);
    EXPECT_EQ(test::Lines(r.out), Screen({"", kDeviceError}));
    EXPECT_EQ(r.err, "Druckerfehler an LPT1 (" + c.shown + "): " + c.why + "\n");
    EXPECT_EQ(r.exitCode, 1);
  }
  EXPECT_FALSE(dir_.Exists("fehlt"));
  EXPECT_FALSE(dir_.Exists("neu"));
  EXPECT_EQ(dir_.Read("c/KALK/QZ.PDF"), kDefinition);
  EXPECT_EQ(dir_.Read("c/KALK/A.KLK"), "A\r\neins\r\n");
}

TEST_F(QzprintTest, ShortMemoryIsMessageEight) {
  Sheet("A.KLK", "A\r\neins\r\n");
  const auto r = Run({"A"}, {}, {{"QZ_HEAP", "100"}});
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Zuwenig Speicher"}));
  EXPECT_FALSE(PrinterOpened()) << "no sheet went out";
}

TEST_F(QzprintTest, KeyPressBringsUpThePromptAndYesGoesOn) {
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("B.KLK", "B\r\nzwei\r\n");
  const auto r = Run({"*"}, {{"", "x"}, {kPrompt, "q"}, {"", "7"}, {"", "y"}});
  EXPECT_EQ(r.exitCode, 0);
  // The key is seen at the test before the first sheet's header; the
  // answer ends the prompt's line.
  EXPECT_EQ(test::Lines(r.out), Screen({kPrompt, "C:\\KALK\\A.KLK  --> wird gedruckt",
                                        "C:\\KALK\\B.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + Page({{1, "zwei"}}) + kReinit);
}

TEST_F(QzprintTest, NoEndsTheRunAfterTheResetCodes) {
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("B.KLK", "B\r\nzwei\r\n");
  for (const std::string no : {"n", "N"}) {
    // Asked before the first sheet's bytes: nothing is printed at all.
    const auto early = Run({"*"}, {{"", "x"}, {kPrompt, no}});
    EXPECT_EQ(early.exitCode, 0);
    EXPECT_EQ(early.out, std::string(kBanner1) + "\n" + kBanner2 + "\n" + kPrompt + "\n");
    EXPECT_FALSE(PrinterOpened());
    // Asked again after the header went out (J, and a key typed after the
    // first prompt): the header, the reset codes, no form feed for the
    // unfinished page.
    dir_.Write("c/KALK/QZ.HDF", "@DD\r\n@HH\r\nKopf\r\n");
    const auto late = Run({"*"}, {{"", "x"}, {kPrompt, "Jx"}, {kPrompt, no, 2}});
    EXPECT_EQ(late.exitCode, 0);
    EXPECT_EQ(test::Lines(late.out), Screen({kPrompt, kPrompt}));
    EXPECT_EQ(Printed(), kInit + "\rKopf\r\n" + kReinit);
    ::unlink((dir_ / "lpt1.prn").c_str());
    ::unlink((dir_ / "c/KALK/QZ.HDF").c_str());
  }
}

TEST_F(QzprintTest, KeysWithoutEndAnswerEveryKeyTestAndTheRunEnds) {
  Sheet("A.KLK", "A\r\neins\r\n");
  // qzprint starts once the first keys are in the pipe (the shell's read
  // takes one line of them): yes writes them in runs of thousands, so from
  // then on every key test finds one waiting, whatever the load.
  const std::string command = "yes J | { read -r first; exec '" + test::BinPath("qzprint") + "' A; }";
  const auto r = test::RunProgram("/bin/sh", {"-c", command}, Env(), dir_ / "c/KALK");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + kReinit);
  // The keys are tested before and after the header, around each of the 22
  // rows, before the form feed and after the sheet.
  std::size_t prompts = 0;
  for (auto at = r.out.find(kPrompt); at != std::string::npos; at = r.out.find(kPrompt, at + 1)) ++prompts;
  EXPECT_EQ(prompts, 2u + 44u + 1u + 1u);
}

TEST_F(QzprintTest, EndOfPipedInputAnswersNo) {
  Sheet("A.KLK", "A\r\neins\r\n");
  const auto r = Run({"*"}, {{"", "x"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string(kBanner1) + "\n" + kBanner2 + "\n" + kPrompt + "\n");
  EXPECT_FALSE(PrinterOpened());
}

TEST_F(QzprintTest, DefinitionNamesAFileAndAnotherPort) {
  Sheet("A.KLK", "A\r\neins\r\n");
  dir_.Write("c/KALK/QZ.PDF", "NAME DRUCK.TXT\r\nINIT1 27 64\r\nREINIT 27 64\r\n");
  ASSERT_EQ(Run({"A"}).exitCode, 0);
  EXPECT_EQ(dir_.Read("c/KALK/DRUCK.TXT"), Page({{1, "eins"}})) << "a file gets no INIT and no REINIT";

  dir_.Write("c/KALK/QZ.PDF", "NAME LPT2\r\nINIT1 27 64\r\nREINIT 27 64\r\n");
  ASSERT_EQ(Run({"A"}, {}, {{"QZ_LPT2", "|cat > '" + (dir_ / "lpt2.prn") + "'"}}).exitCode, 0);
  EXPECT_EQ(dir_.Read("lpt2.prn"), "\x1B@" + Page({{1, "eins"}}) + "\x1B@") << "through a shell command";
}

TEST_F(QzprintTest, FifosAndDevicesAsItsFilesAreRefusedAtOnce) {
  // A fifo nobody writes as definition and product texts, an endless
  // device as header: each is refused as a file that cannot be read, so
  // the built-in settings apply, and the sheet is printed without header.
  Sheet("A.KLK", "A\r\neins\r\n");
  ::unlink((dir_ / "c/KALK/QZ.PDF").c_str());
  ASSERT_EQ(::mkfifo((dir_ / "c/KALK/QZ.PDF").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  ASSERT_EQ(::symlink((dir_ / "fifo").c_str(), (dir_ / "c/KALK/QZ.TEX").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir_ / "c/KALK/QZ.HDF").c_str()), 0);
  const auto r = test::RunProgram("qzprint", {"A"}, Env(), dir_ / "c/KALK", {}, 20);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\A.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), Page({{1, "eins"}}));

  // A sheet that is a fifo (or a link to one) is no file of the folder.
  ASSERT_EQ(::symlink((dir_ / "fifo").c_str(), (dir_ / "c/KALK/B.KLK").c_str()), 0);
  EXPECT_EQ(test::Lines(test::RunProgram("qzprint", {"B"}, Env(), dir_ / "c/KALK", {}, 20).out),
            Screen({"", "Datei nicht gefunden"}));
}

TEST_F(QzprintTest, FifoAsPrinterIsNotReadyWithoutAReader) {
  Sheet("A.KLK", "A\r\neins\r\n");
  ASSERT_EQ(::mkfifo((dir_ / "drucker").c_str(), 0666), 0);
  const test::Env fifo = {{"QZ_LPT1", dir_ / "drucker"}};
  const auto unread = Run({"A"}, {}, fifo);
  EXPECT_EQ(unread.exitCode, 1);
  EXPECT_EQ(test::Lines(unread.out), Screen({"", "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)"}));
  EXPECT_EQ(unread.err, "Druckerfehler an LPT1 (" + (dir_ / "drucker") + "): No such device or address\n");

  // With a reader the fifo is a printer like any device (the page fits
  // into the fifo's buffer, so it is read after the run).
  const int reader = ::open((dir_ / "drucker").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto read = Run({"A"}, {}, fifo);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_EQ(test::Lines(read.out), Screen({"C:\\KALK\\A.KLK  --> wird gedruckt"}));
  EXPECT_EQ(got, kInit + Page({{1, "eins"}}) + kReinit);
}

TEST_F(QzprintTest, ClosedStandardDescriptorsAreNotGivenToThePrinter) {
  // With standard output closed, the printer file would be descriptor 1
  // and receive the screen lines.
  Sheet("A.KLK", "A\r\neins\r\n");
  for (const std::string redirect : {">&-", "<&- >&- 2>&-", "<&-"}) {
    SCOPED_TRACE(redirect);
    ::unlink((dir_ / "lpt1.prn").c_str());
    const auto r = test::RunProgram("/bin/sh", {"-c", "exec '" + test::BinPath("qzprint") + "' A " + redirect},
                                    Env(), dir_ / "c/KALK", {}, 20);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + kReinit);
  }
}

// A run whose printer did not take the bytes is never reported as
// printed: message 7 where the failure shows (at the latest when the
// printer is closed), one line on standard error naming the port, its
// target and why, and exit code 1.
TEST_F(QzprintTest, PrinterThatFailsEndsTheRunWithMessageSevenAndExitOne) {
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("B.KLK", "B\r\nzwei\r\n");
  const auto both = Screen({"C:\\KALK\\A.KLK  --> wird gedruckt", "C:\\KALK\\B.KLK  --> wird gedruckt", "",
                            kDeviceError});
  struct Case {
    std::string lpt1;
    std::string definition;
    std::vector<std::string> screen;  // empty: any, ending in message 7
    std::string err;
  };
  const Case cases[] = {
      // The first sheet's bytes find the device full.
      {"/dev/full", kDefinition, {}, "Druckerfehler an LPT1 (/dev/full): No space left on device"},
      // The command ends at once: a write or the closing notices.
      {"|false", kDefinition, {}, "Druckerfehler an LPT1 (|false): der Befehl endete mit Status 1"},
      {"|exit 7", "", {}, "Druckerfehler an LPT1 (|exit 7): der Befehl endete mit Status 7"},
      // The command ends well after reading a part: a write or the closing
      // notices the rest was never read.
      {"|head -c 20 >/dev/null", kDefinition, {},
       "Druckerfehler an LPT1 (|head -c 20 >/dev/null): der Befehl hat nicht alles gelesen"},
      // The virtual printer takes every byte; its failure shows at the close.
      {"pdf|false", kDefinition, both, "Druckerfehler an LPT1 (pdf|false): der Befehl endete mit Status 1"},
      {"pdf:/dev/full", kDefinition, both, "Druckerfehler an LPT1 (pdf:/dev/full): No space left on device"},
      // A file in a folder that does not exist is never opened.
      {dir_ / "lpt1.prn", "NAME X\\DRUCK.TXT\r\n", {},
       "Druckerfehler an X\\DRUCK.TXT (C:\\KALK\\X\\DRUCK.TXT): Pfad nicht gefunden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpt1 + " " + c.definition);
    dir_.Write("c/KALK/QZ.PDF", c.definition);
    const auto r = Run({"*"}, {}, {{"QZ_LPT1", c.lpt1}});
    EXPECT_EQ(r.exitCode, 1);
    const auto screen = test::Lines(r.out);
    if (!c.screen.empty()) {
      EXPECT_EQ(screen, c.screen);
    }
    ASSERT_GE(screen.size(), 4u);
    EXPECT_EQ(screen.back(), kDeviceError);
    EXPECT_EQ(screen[screen.size() - 2], "");
    EXPECT_EQ(test::Lines(r.err), std::vector<std::string>{c.err});
  }
}

// The printer's file on a disk of 4096 bytes: the initial codes and two
// pages of 1695 bytes fit, the third page stops after 701 bytes.
TEST_F(QzprintTest, FullDiskStopsTheRunAndKeepsTheSheetsPrintedBefore) {
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("B.KLK", "B\r\nzwei\r\n");
  Sheet("C.KLK", "C\r\ndrei\r\n");
  dir_.MakeDir("disk");
  dir_.MakeDir("saved");
  for (const std::string lpt1 : {"lpt1.prn", "pdf:lpt1.pdf"}) {
    SCOPED_TRACE(lpt1);
    const bool pdf = lpt1.starts_with("pdf:");
    const std::string target = pdf ? "pdf:" + (dir_ / "disk/lpt1.pdf") : dir_ / "disk/lpt1.prn";
    // A small file system of its own, in a mount namespace of the run.
    const std::string script = "mount -t tmpfs -o size=4k qz '" + (dir_ / "disk") + "' || exit 99\n'" +
                               test::BinPath("qzprint") + "' '*'\nrc=$?\ncp '" + (dir_ / "disk") + "'/* '" +
                               (dir_ / "saved") + "'/\nexit $rc\n";
    const auto r = test::RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script}, 
                                    {{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", target}}, dir_ / "c/KALK");
    if (r.exitCode == 99) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\A.KLK  --> wird gedruckt", "C:\\KALK\\B.KLK  --> wird gedruckt",
                                          "C:\\KALK\\C.KLK  --> wird gedruckt", "", kDeviceError}));
    EXPECT_EQ(test::Lines(r.err), std::vector<std::string>{"Druckerfehler an LPT1 (" + target +
                                                           "): No space left on device"});
    if (!pdf) {
      const std::string sent = kInit + Page({{1, "eins"}}) + Page({{1, "zwei"}}) + Page({{1, "drei"}});
      EXPECT_EQ(dir_.Read("saved/lpt1.prn"), sent.substr(0, 4096));
    }
  }
}

// The printer's target is never a file the run reads: the definition, the
// header, the product's texts or a sheet the pattern matches, under any
// name, is refused as a device fault before anything is emptied, with its
// reason on standard error and exit code 1.
TEST_F(QzprintTest, PrinterTargetThatIsAnInputOfTheRunIsRefused) {
  const std::string sheet = "KFZ\r\nSteuer [ 120,00]\r\n";
  const std::string header = "@DD.@MM.@YYYY\r\n@HH:@MM\r\nKopf\r\n";
  // The example's product texts, whose messages are the built-in ones.
  std::ifstream example(std::string(QZ_SOURCE_DIR) + "/examples/kalkulo/QZ.TEX", std::ios::binary);
  const std::string texts(std::istreambuf_iterator<char>(example), {});
  ASSERT_FALSE(texts.empty());
  ASSERT_EQ(::link((dir_ / "c/KALK/QZ.PDF").c_str(), (dir_ / "verweis.pdf").c_str()), 0);
  struct Case {
    std::string definition;  // empty: the fixture's
    std::string lpt1;        // empty: the fixture's
    std::string arg;
  };
  const Case cases[] = {
      {"NAME KFZ.KLK\r\n", "", "KFZ"},
      {"NAME kfz.klk\r\n", "", "*"},
      {"NAME DRUCK.KLK\r\n", "", "*"},  // would be created, and then printed as a sheet
      {"NAME QZ.PDF\r\n", "", "KFZ"},
      {"NAME .\\qz.hdf\r\n", "", "KFZ"},
      {"NAME QZ.TEX\r\n", "", "KFZ"},
      {"", dir_ / "c/KALK/KFZ.KLK", "K*"},
      {"", dir_ / "c/KALK/kfz.klk", "KFZ"},  // the host finds names ignoring case, the check too
      {"", "pdf:" + (dir_ / "c/KALK/KFZ.KLK"), "KFZ"},
      {"", dir_ / "verweis.pdf", "KFZ"},  // a second name of the definition
      {"", dir_ / "c/KALK/NEU.KLK", "*"},
      // The sheets in another folder than the definition, header and texts.
      {"", dir_ / "c/ANDERE/NEU.KLK", "..\\ANDERE\\*"},
      {"", dir_ / "c/ANDERE/ALT.KLK", "..\\ANDERE\\A*.KLK"},
  };
  dir_.Write("c/ANDERE/ALT.KLK", sheet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition + c.lpt1 + " " + c.arg);
    const std::string definition = c.definition.empty() ? kDefinition : c.definition;
    dir_.Write("c/KALK/QZ.PDF", definition);
    Sheet("KFZ.KLK", sheet);
    dir_.Write("c/KALK/QZ.HDF", header);
    dir_.Write("c/KALK/QZ.TEX", texts);
    test::Env env;
    if (!c.lpt1.empty()) env["QZ_LPT1"] = c.lpt1;
    const auto r = Run({c.arg}, {}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(test::Lines(r.out), Screen({"", kDeviceError}));
    EXPECT_TRUE(r.err.starts_with("Druckerfehler an ") && r.err.ends_with(": ist eine Eingabedatei dieses Laufs\n"))
        << r.err;
    EXPECT_EQ(dir_.Read("c/KALK/KFZ.KLK"), sheet);
    EXPECT_EQ(dir_.Read("c/KALK/QZ.PDF"), definition);
    EXPECT_EQ(dir_.Read("c/KALK/QZ.HDF"), header);
    EXPECT_EQ(dir_.Read("c/KALK/QZ.TEX"), texts);
    EXPECT_FALSE(dir_.Exists("c/KALK/DRUCK.KLK"));
    EXPECT_FALSE(dir_.Exists("c/KALK/NEU.KLK"));
    EXPECT_FALSE(dir_.Exists("c/ANDERE/NEU.KLK"));
    EXPECT_EQ(dir_.Read("c/ANDERE/ALT.KLK"), sheet);
  }
  // A target beside the inputs that the pattern does not match prints.
  dir_.Write("c/KALK/QZ.PDF", "NAME DRUCK.TXT\r\n");
  EXPECT_EQ(test::Lines(Run({"*"}).out), Screen({"C:\\KALK\\KFZ.KLK  --> wird gedruckt"}));
  EXPECT_TRUE(dir_.Exists("c/KALK/DRUCK.TXT"));
  // A target elsewhere that a sheet the pattern matches leads to (a
  // symlink) is refused too.
  dir_.Write("c/KALK/QZ.PDF", kDefinition);
  dir_.Write("ausgabe.prn", sheet);
  ASSERT_EQ(::symlink((dir_ / "ausgabe.prn").c_str(), (dir_ / "c/KALK/AUSGABE.KLK").c_str()), 0);
  test::Env env;
  env["QZ_LPT1"] = dir_ / "ausgabe.prn";
  EXPECT_EQ(test::Lines(Run({"*"}, {}, env).out), Screen({"", kDeviceError}));
  EXPECT_EQ(dir_.Read("ausgabe.prn"), sheet);
}

// Sheets found by the search whose names are devices' are sheets: CON.KLK
// is no keyboard to wait for, NUL.KLK no empty device, PRN.KLK no printer.
TEST_F(QzprintTest, SheetsNamedAsDevicesArePrintedAsSheets) {
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("CON.KLK", "Con\r\nzwei\r\n");
  Sheet("NUL.KLK", "Nul\r\ndrei\r\n");
  Sheet("PRN.KLK", "Prn\r\nvier\r\n");
  Sheet("Z.KLK", "Z\r\nf\u00fcnf\r\n");
  const auto r = Run({"*"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out),
            Screen({"C:\\KALK\\A.KLK  --> wird gedruckt", "C:\\KALK\\CON.KLK  --> wird gedruckt",
                    "C:\\KALK\\NUL.KLK  --> wird gedruckt", "C:\\KALK\\PRN.KLK  --> wird gedruckt",
                    "C:\\KALK\\Z.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + Page({{1, "zwei"}}) + Page({{1, "drei"}}) + Page({{1, "vier"}}) +
                           Page({{1, "f\u00fcnf"}}) + kReinit);
}

// A sheet whose look fails as a path (a link to itself, a link through a
// file, a link to a name too long) ends the run as an unreadable sheet
// does: the sheets before it printed, its run-time error, no sheet after it.
TEST_F(QzprintTest, SheetWhoseLookFailsAsAPathEndsTheRunWithItsError) {
  const struct {
    const char* what;
    std::string target;
  } cases[] = {{"itself", "B.KLK"}, {"through a file", "A.KLK/X"}, {"a name too long", std::string(300, 'n')}};
  Sheet("A.KLK", "A\r\neins\r\n");
  Sheet("C.KLK", "C\r\ndrei\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((dir_ / "c/KALK/B.KLK").c_str());
    ::unlink((dir_ / "lpt1.prn").c_str());
    ASSERT_EQ(::symlink(c.target.c_str(), (dir_ / "c/KALK/B.KLK").c_str()), 0);
    const auto r = Run({"*"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(test::Lines(r.out), Screen({"C:\\KALK\\A.KLK  --> wird gedruckt"}));
    EXPECT_EQ(r.err, "\nLaufzeitfehler 3: Pfad nicht gefunden in Datei C:\\KALK\\B.KLK\n");
    EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}));
  }
}

// An archive as A: whose first member declares a size of -1 (LHA's 64-bit
// size field all ones, a 7-Zip unpack size of all ones): that sheet is a
// read error with its line on standard error, and the good sheet stored
// after it prints.
TEST_F(QzprintTest, SheetOfAnArchiveAfterAMemberOfSizeMinusOne) {
  dir_.Write("neg.lzh", test::LhaArchive({{"NEG.KLK", "Neg\r\nnull\r\n", -1, -2, true}, {"X.KLK", "X\r\neins\r\n"}}));
  const test::Env a = {{"QZ_DRIVE_A", dir_ / "neg.lzh"}};
  auto r = Run({"A:\\X.KLK"}, {}, a);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::Lines(r.out), Screen({"A:\\X.KLK  --> wird gedruckt"}));
  EXPECT_EQ(Printed(), kInit + Page({{1, "eins"}}) + kReinit);
  // As every sheet that cannot be opened: the device message ends the run.
  r = Run({"A:\\*"}, {}, a);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)"}));
  EXPECT_EQ(r.err, "Laufwerk A: (" + dir_ / "neg.lzh" + "): \\NEG.KLK: ung\u00fcltige Gr\u00f6\u00dfe im Archiv\n");
  // So is a 7-Zip folder whose unpack size is 2^64 - 1; libarchive cannot
  // walk on past it, which the walk over the headers says first.
  dir_.Write("neg.7z", test::SevenZipStored("NEG.KLK", "Neg\r\nnull\r\n", ~std::uint64_t{0}));
  r = Run({"A:\\*"}, {}, {{"QZ_DRIVE_A", dir_ / "neg.7z"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(test::Lines(r.out), Screen({"", "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)"}));
  EXPECT_EQ(r.err, "Laufwerk A: (" + dir_ / "neg.7z" + "): \\: Archiv besch\u00e4digt: unbekannter Fehler\n"
                   "Laufwerk A: (" + dir_ / "neg.7z" + "): \\NEG.KLK: ung\u00fcltige Gr\u00f6\u00dfe im Archiv\n");
}

}  // namespace
}  // namespace qz
