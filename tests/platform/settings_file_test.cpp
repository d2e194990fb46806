/*
 * Checks the way from settings files to loaded settings: which paths an environment yields, how
 * text becomes a map from name to value and origin ("path:line"), and how that map is combined
 * with the environment. Parsing adds to a map the caller owns, so several files can go into one
 * and a later file overwrites an earlier one. Complaints come back through a callback as whole
 * lines of text, and the tests compare them word for word, line numbers included. Whether a name
 * is known is decided while parsing; whether its value is usable shows only when LoadSettings
 * runs.
 */
#include "platform/host/frame/settings_file.h"

#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace qz::platform {
namespace {

using Vars = std::map<std::string, std::string>;

// The lookup keeps a reference to vars and returns pointers into its strings, so the map must
// outlive each use; a temporary map lasts only to the end of the full expression. An absent name
// gives nullptr, an empty value gives "", and the two mean different things for QZ_CONFIG.
EnvLookup Env(const Vars& vars) {
  return [&vars](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// The system's file comes first because a later file overwrites an earlier one. QZ_CONFIG replaces
// the whole list, the system's file included, and an empty QZ_CONFIG means that no file is read at
// all.
TEST(SettingsFiles, WhichFilesAreReadInWhichOrder) {
  struct Case {
    Vars env;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{{"HOME", "/home/anna"}}, {"/etc/qz.conf", "/home/anna/.config/qz/qz.conf"}},
      {{{"HOME", "/home/anna"}, {"XDG_CONFIG_HOME", "/cfg"}}, {"/etc/qz.conf", "/cfg/qz/qz.conf"}},
      // A relative XDG_CONFIG_HOME does not count.
      {{{"HOME", "/home/anna"}, {"XDG_CONFIG_HOME", "cfg"}}, {"/etc/qz.conf", "/home/anna/.config/qz/qz.conf"}},
      {{}, {"/etc/qz.conf"}},
      {{{"HOME", "/home/anna"}, {"QZ_CONFIG", "/tmp/mein.conf"}}, {"/tmp/mein.conf"}},
      {{{"HOME", "/home/anna"}, {"QZ_CONFIG", ""}}, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
    EXPECT_EQ(SettingsFilePaths(Env(c.env), "/etc/qz.conf"), c.paths) << trace;
  }
}

TEST(SettingsFiles, LinesCommentsBlanksAndTheHomeDirectory) {
  const std::string text =
      "# Laufwerke\n"
      "\n"
      "QZ_DRIVE_C = ~/dos/c\n"
      "  QZ_DRIVE_A=/media/floppy  \r\n"
      "\t# eingerueckter Kommentar\n"
      "QZ_LPT1 = |lp -d Kueche -o raw\n"
      "QZ_LPT2 = pdf:~/druck/formulare.pdf\n"
      "QZ_LPT3 = ~anna/x\n"
      "QZ_PAPER = letter\n"
      "QZ_PAPER = a4\n"
      "QZ_HEAP = 64000";  // a last line without its line end
  FileSettings got;
  std::vector<std::string> reports;
  // The third argument is what "~/" stands for, so "~/dos/c" becomes "/home/anna/dos/c".
  ParseSettingsFile(text, "/etc/qz.conf", "/home/anna", got, [&](const std::string& r) { reports.push_back(r); });
  EXPECT_EQ(reports, std::vector<std::string>{"/etc/qz.conf:10: QZ_PAPER ist schon in Zeile 9 gesetzt, Zeile ignoriert"});
  const std::map<std::string, std::pair<std::string, std::string>> want = {
      {"QZ_DRIVE_C", {"/home/anna/dos/c", "/etc/qz.conf:3"}},
      {"QZ_DRIVE_A", {"/media/floppy", "/etc/qz.conf:4"}},
      {"QZ_LPT1", {"|lp -d Kueche -o raw", "/etc/qz.conf:6"}},
      {"QZ_LPT2", {"pdf:/home/anna/druck/formulare.pdf", "/etc/qz.conf:7"}},
      {"QZ_LPT3", {"~anna/x", "/etc/qz.conf:8"}},  // only the user's own home
      {"QZ_PAPER", {"letter", "/etc/qz.conf:9"}},   // the first line stands
      {"QZ_HEAP", {"64000", "/etc/qz.conf:11"}},
  };
  // The loop looks only at wanted names, so the equal size is what rules out an extra one.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, value] : want) {
    ASSERT_EQ(got.count(name), 1u) << name;
    EXPECT_EQ(got.at(name).value, value.first) << name;
    EXPECT_EQ(got.at(name).origin, value.second) << name;
  }
}

// Names are matched exactly, case included. A line without "=" is quoted whole, any other bad line
// by its name only, which for "= /tmp" is empty. QZ_CONFIG is refused because a file cannot name
// another settings file.
TEST(SettingsFiles, BadLinesReportedOnceWithTheirNumbers) {
  const std::string text =
      "QZ_DRIVE_C = /\n"
      "QZ_DRIVE_C /tmp\n"
      "QZ_DRUCKER = laser\n"
      "QZ_CONFIG = /etc/anders.conf\n"
      "qz_drive_d = /tmp\n"
      "QZ_DRIVE_AB = /tmp\n"
      "= /tmp\n"
      "QZ_LPT4 = /tmp/x\n"
      "QZ_lpt1 = /tmp/x\n"
      "QZ_PRN = /tmp/x\n";
  FileSettings got;
  std::vector<std::string> reports;
  ParseSettingsFile(text, "qz.conf", "/home/anna", got, [&](const std::string& r) { reports.push_back(r); });
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "qz.conf:2: \"QZ_DRIVE_C /tmp\" ist keine Einstellung NAME = Wert, Zeile ignoriert",
                         "qz.conf:3: \"QZ_DRUCKER\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:4: \"QZ_CONFIG\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:5: \"qz_drive_d\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:6: \"QZ_DRIVE_AB\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:7: \"\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:8: \"QZ_LPT4\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:9: \"QZ_lpt1\" ist keine Einstellung, Zeile ignoriert",
                         "qz.conf:10: \"QZ_PRN\" ist keine Einstellung, Zeile ignoriert",
                     }));
}

// The user's file wins over the system's, the environment over both; a
// bad value from a file is reported with its file and line.
TEST(SettingsFiles, EnvironmentThenUserFileThenSystemFile) {
  test::TempDir dir;
  // An empty drive line unmaps its letter; one naming a folder that is not
  // there leaves it unmapped too.
  dir.Write("etc/qz.conf", "QZ_DRIVE_C = " + dir.Path() + "\nQZ_LPT1 = /etc-druck\nQZ_HEAP = 1000\nQZ_DRIVE_D =\n" +
                               "QZ_DRIVE_E = ~/fehlt\n");
  dir.Write("home/.config/qz/qz.conf", "QZ_LPT1 = ~/druck\nQZ_HEAP = viel\nQZ_PAPER = letter\n");
  // QZ_PAPER is set here and in the user's file, with different values, to show that the
  // environment wins.
  const Vars vars = {{"HOME", dir / "home"}, {"QZ_PAPER", "a4"}};
  std::vector<std::string> reports;
  const Report report = [&](const std::string& r) { reports.push_back(r); };
  const FileSettings files = ReadSettingsFiles(Env(vars), dir / "etc/qz.conf", report);
  // "viel" is no number, yet nothing is reported so far: reading checks names, and values are
  // judged by LoadSettings below.
  EXPECT_TRUE(reports.empty());
  // The directory passed here is "/", yet LPT1 ends up under dir/home: the "~/" was already
  // expanded from HOME when the files were read.
  const HostSettings s = LoadSettings(EnvironmentThenFiles(Env(vars), files), "/",
                                      ReportWithOrigin(Env(vars), files, report));
  // Drives are indexed by letter from A = 0, so 2 is C:, 3 is D: and 4 is E:; ports[0] is LPT1.
  EXPECT_EQ(s.drives[2].root, dir.Path());
  EXPECT_EQ(s.ports[0].target, dir / "home/druck");
  EXPECT_EQ(s.paper, PaperSize::kA4);
  // The user's "viel" hides the system's 1000 before it is judged, so a bad value does not fall
  // back to the good one of the other file.
  EXPECT_FALSE(s.heapBytes.has_value());
  EXPECT_EQ(s.drives[3].root, "");
  EXPECT_EQ(s.drives[3].unmappedHint, "QZ_DRIVE_D ist leer: kein Laufwerk D:");
  EXPECT_EQ(s.drives[4].root, "");
  EXPECT_EQ(reports, (std::vector<std::string>{
                         dir / "etc/qz.conf:5: QZ_DRIVE_E: Verzeichnis \"" + (dir / "home/fehlt") +
                             "\" nicht vorhanden, Einstellung ignoriert",
                         dir / "home/.config/qz/qz.conf:2: QZ_HEAP: Wert \"viel\" ist keine Byte-Zahl, Einstellung ignoriert"}));
}

TEST(SettingsFiles, MissingAndUnreadableFiles) {
  test::TempDir dir;
  dir.MakeDir("ordner.conf");
  std::vector<std::string> reports;
  const Report report = [&](const std::string& r) { reports.push_back(r); };
  // The usual files may be missing.
  EXPECT_TRUE(ReadSettingsFiles(Env({{"HOME", dir / "home"}}), dir / "etc/qz.conf", report).empty());
  // Checked before the next calls, since all of them append to the same vector.
  EXPECT_TRUE(reports.empty());
  // The one that QZ_CONFIG names must be there, and be a file.
  const Vars missing = {{"QZ_CONFIG", dir / "fehlt.conf"}};
  // With QZ_CONFIG set, the path in the second argument is not among the files read, so a real
  // /etc/qz.conf on the machine does not disturb the test.
  EXPECT_TRUE(ReadSettingsFiles(Env(missing), "/etc/qz.conf", report).empty());
  const Vars folder = {{"QZ_CONFIG", dir / "ordner.conf"}};
  EXPECT_TRUE(ReadSettingsFiles(Env(folder), "/etc/qz.conf", report).empty());
  EXPECT_EQ(reports, (std::vector<std::string>{
                         dir / "fehlt.conf: Einstellungsdatei nicht lesbar (nicht vorhanden), ignoriert",
                         dir / "ordner.conf: keine Einstellungsdatei (keine Datei oder gr\u00f6\u00dfer als 1 MB), ignoriert"}));
}


// A name set twice in one file is a slip: the first line stands, each
// later one is reported at its own line with the first's number. The
// user's file over /etc/qz.conf is no such slip.
TEST(SettingsFiles, ANameSetTwiceIsReportedAtItsSecondLine) {
  const std::string text =
      "QZ_LPT1 = /tmp/erst.prn\n"
      "# Kommentar\n"
      "QZ_DRIVE_C = /\n"
      "QZ_LPT1 = /tmp/zweit.prn\n"
      "QZ_LPT1=/tmp/dritt.prn\n";
  FileSettings got;
  std::vector<std::string> reports;
  ParseSettingsFile(text, "qz.conf", "/home/anna", got, [&](const std::string& r) { reports.push_back(r); });
  EXPECT_EQ(got.at("QZ_LPT1").value, "/tmp/erst.prn");
  EXPECT_EQ(got.at("QZ_LPT1").origin, "qz.conf:1");
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "qz.conf:4: QZ_LPT1 ist schon in Zeile 1 gesetzt, Zeile ignoriert",
                         "qz.conf:5: QZ_LPT1 ist schon in Zeile 1 gesetzt, Zeile ignoriert",
                     }));
  reports.clear();
  // The same map goes in again with QZ_LPT1 already in it. Repeats are counted within one call, so
  // the new value replaces the old one without a report.
  ParseSettingsFile("QZ_LPT1 = /tmp/benutzer.prn\n", "user.conf", "/home/anna", got,
                    [&](const std::string& r) { reports.push_back(r); });
  EXPECT_EQ(got.at("QZ_LPT1").value, "/tmp/benutzer.prn") << "a later file wins";
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace qz::platform
