/*
 * Checks how LoadSettings turns named text values into HostSettings, and the two helpers
 * ParsePortSetting and ChoiceSetting on their own. Values come in through a lookup that tells
 * unset (nullptr) from empty, and complaints go out through a callback, so no test touches the
 * real environment. A refused value gives one report that starts with the setting's name and
 * leaves the default, except for drive C:, which stays unmapped instead of becoming "/". The
 * report texts are compared in full in several places, so a change of wording there has to be made
 * here too.
 */
#include "platform/host/frame/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "test_support.h"

namespace qz::platform {
namespace {

// Reports are appended, so a caller that counts them passes an empty vector. "/home/anna" is the
// directory for default and relative printer files; it need not exist, as only the resulting paths
// are compared.
HostSettings Load(const std::map<std::string, std::string>& env, std::vector<std::string>& reports) {
  return LoadSettings(
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      "/home/anna", [&](const std::string& line) { reports.push_back(line); });
}

// Only C: is mapped by default; an empty root means that the letter has no drive. The printer
// ports go to files named after them in the home directory.
TEST(Settings, Defaults) {
  std::vector<std::string> reports;
  const HostSettings s = Load({}, reports);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.drives[2].root, "/");
  EXPECT_EQ(s.drives[0].root, "");
  EXPECT_EQ(s.ports[0].target, "/home/anna/LPT1.PRN");
  EXPECT_EQ(s.ports[2].target, "/home/anna/LPT3.PRN");
  EXPECT_FALSE(s.numLock);
  EXPECT_FALSE(s.heapBytes.has_value());
}

// Four of the eight values are bad. A relative path is refused for a drive but joined to the home
// directory for a port: "relativ" leaves B: unmapped, while "druck.prn" becomes
// "/home/anna/druck.prn".
TEST(Settings, ValuesAndBadValuesReportedOnceByName) {
  test::TempDir dir;
  std::vector<std::string> reports;
  const HostSettings s = Load({{"QZ_DRIVE_A", dir.Path() + "/"},
                               {"QZ_DRIVE_B", "relativ"},
                               {"QZ_DRIVE_D", dir / "fehlt"},
                               {"QZ_LPT1", "|lp -o raw"},
                               {"QZ_LPT2", "druck.prn"},
                               {"QZ_LPT3", "|  "},
                               {"QZ_NUMLOCK", "1"},
                               {"QZ_HEAP", "12k"}},
                              reports);
  // The slash at the end of the value is dropped from the root.
  EXPECT_EQ(s.drives[0].root, dir.Path());
  EXPECT_EQ(s.drives[1].root, "");
  EXPECT_EQ(s.drives[3].root, "");
  EXPECT_EQ(s.ports[0].kind, PortKind::kCommand);
  EXPECT_EQ(s.ports[0].target, "lp -o raw");
  EXPECT_EQ(s.ports[1].target, "/home/anna/druck.prn");
  EXPECT_EQ(s.ports[2].target, "/home/anna/LPT3.PRN") << "a bad value leaves the default";
  EXPECT_TRUE(s.numLock);
  EXPECT_FALSE(s.heapBytes.has_value());
  // Four reports in all, and one found for each of the four bad names, means exactly one per name
  // and none for the good values.
  ASSERT_EQ(reports.size(), 4u);
  for (const char* name : {"QZ_DRIVE_B", "QZ_DRIVE_D", "QZ_LPT3", "QZ_HEAP"}) {
    bool found = false;
    // rfind with position 0 can match only at the start, so this asks whether the report begins
    // with the name.
    for (const auto& r : reports) found = found || r.rfind(name, 0) == 0;
    EXPECT_TRUE(found) << name;
  }
}

// A blank at either end of a value is a slip of the keyboard: the value is
// reported by name and ignored, whatever the setting, never trimmed.
TEST(Settings, ValuesWithBlanksAtAnEndAreReportedAndIgnored) {
  test::TempDir dir;
  struct Case {
    std::string name, value;
  };
  // Tabs and line ends count as blanks as well, and a blank before "|" does not turn the value
  // into a file name.
  const Case cases[] = {
      {"QZ_HEAP", " 5"},           {"QZ_HEAP", "5 "},          {"QZ_HEAP", "\t5"},
      {"QZ_DRIVE_A", " " + dir.Path()}, {"QZ_DRIVE_A", dir.Path() + " "},
      {"QZ_LPT1", " druck.prn"},   {"QZ_LPT1", "druck.prn "},  {"QZ_LPT1", " |lp"},
      {"QZ_LPT1", "pdf:x.pdf\n"}, {"QZ_NUMLOCK", "1 "},       {"QZ_PAPER", " letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=\"" + c.value + "\"");
    std::vector<std::string> reports;
    const HostSettings s = Load({{c.name, c.value}}, reports);
    // Stops the test if there is no report, since reports[0] is read next.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind(c.name + ": ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("Leerzeichen"), std::string::npos) << reports[0];
    // Only one setting is given in each round, so all of these must still have their defaults;
    // whichever was given shows by this that it was ignored.
    EXPECT_FALSE(s.heapBytes.has_value());
    EXPECT_EQ(s.drives[0].root, "");
    EXPECT_EQ(s.ports[0].kind, PortKind::kFile);
    EXPECT_EQ(s.ports[0].target, "/home/anna/LPT1.PRN");
    EXPECT_FALSE(s.numLock);
    EXPECT_EQ(s.paper, PaperSize::kA4);
  }
  // Blanks inside a value are the value's own.
  std::vector<std::string> reports;
  const HostSettings s = Load({{"QZ_LPT1", "|lp -d laser -o raw"}, {"QZ_HEAP", "5"}}, reports);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.ports[0].target, "lp -d laser -o raw");
  // heapBytes is optional, and an empty optional is unequal to 5, so this also checks that it is
  // set.
  EXPECT_EQ(s.heapBytes, 5);
}

// The default C: = "/" holds only when nothing sets C:. An empty value
// leaves the letter unmapped on purpose; one that is set but unusable
// leaves it unmapped too, is reported at once and gives the hint that
// says why, never that it is unset.
TEST(Settings, DriveValueThatIsSetButUnusableNeverBecomesTheDefault) {
  test::TempDir dir;
  // An existing file that holds no disk image, for the case where the path is there but cannot
  // serve as a drive.
  dir.Write("c.img", "no medium");
  const std::string missing = dir / "dos-c";
  // No value stands for unset, which differs from "": unset C: gives "/", empty gives no drive. An
  // empty report means that none is expected; the hint is the text kept with the drive to say why
  // it is unmapped.
  struct Case {
    std::optional<std::string> value;
    std::string root, report, hint;
  };
  const Case cases[] = {
      {std::nullopt, "/", "", ""},
      {"", "", "", "QZ_DRIVE_C ist leer: kein Laufwerk C:"},
      {dir.Path() + "//", dir.Path(), "", ""},
      {missing, "", "QZ_DRIVE_C: Verzeichnis \"" + missing + "\" nicht vorhanden, Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: Verzeichnis \"" + missing + "\" nicht vorhanden"},
      {"dos-c", "", "QZ_DRIVE_C: kein absoluter Pfad (\"dos-c\"), Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: kein absoluter Pfad (\"dos-c\")"},
      {dir / "c.img", "", "QZ_DRIVE_C: Datei \"" + (dir / "c.img") + "\" ist kein Datentr\u00e4ger, Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: Datei \"" + (dir / "c.img") + "\" ist kein Datentr\u00e4ger"},
      {"/dev/null", "", "QZ_DRIVE_C: \"/dev/null\" ist kein Verzeichnis, Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: \"/dev/null\" ist kein Verzeichnis"},
      {dir.Path() + " ", "", "QZ_DRIVE_C: Wert \"" + dir.Path() + " \" beginnt oder endet mit Leerzeichen, Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: Wert \"" + dir.Path() + " \" beginnt oder endet mit Leerzeichen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    std::vector<std::string> reports;
    std::map<std::string, std::string> env;
    // An unset value must stay out of the map; stored as "" it would be found and count as set.
    if (c.value) env["QZ_DRIVE_C"] = *c.value;
    const HostSettings s = Load(env, reports);
    EXPECT_EQ(s.drives[2].root, c.root);
    EXPECT_EQ(reports, c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    EXPECT_EQ(s.drives[2].unmappedHint, c.hint);
    // The flag tells whether a value was given, not whether it was usable: it is true for the
    // empty and the refused ones too.
    EXPECT_EQ(s.drives[2].set, c.value.has_value());
    // D: is never set here, so its hint must stay the one for unset whatever happens to C:.
    EXPECT_EQ(s.drives[3].unmappedHint, "QZ_DRIVE_D ist nicht gesetzt");
  }
}

// The start of the value picks the kind: "|" a command, "pdf:" a PDF file, "pdf|" a command that
// gets PDF, anything else a plain file. Relative files are joined to the given directory, so
// "out/x.prn" becomes "/w/out/x.prn". With nothing behind the prefix there is no result; kind and
// target in those rows are not looked at.
TEST(Settings, PortForms) {
  struct Case { std::string value; bool ok; PortKind kind; std::string target; };
  const Case cases[] = {
      {"/dev/usb/lp0", true, PortKind::kFile, "/dev/usb/lp0"},
      {"out/x.prn", true, PortKind::kFile, "/w/out/x.prn"},
      {"|lp -d laser", true, PortKind::kCommand, "lp -d laser"},
      {"pdf:forms.pdf", true, PortKind::kPdf, "/w/forms.pdf"},
      {"pdf|lp", true, PortKind::kPdfCommand, "lp"},
      {"", false, PortKind::kFile, ""},
      {"|", false, PortKind::kFile, ""},
      {"pdf:", false, PortKind::kFile, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = ParsePortSetting(c.value, "/w");
    // Must stop on a mismatch, because parsed is dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.value;
    if (!parsed) continue;
    EXPECT_EQ(parsed->kind, c.kind) << c.value;
    EXPECT_EQ(parsed->target, c.target) << c.value;
  }
}

// The whole value has to match, so "02" is refused although it would read as 2. An empty value is
// not the same as an unset one: both give kFull, but only the empty one is reported.
TEST(Settings, MouseIsOneOfZeroOneOrTwo) {
  const struct {
    const char* value;  // nullptr: not set
    MouseSetting mouse;
    bool reported;
  } cases[] = {{nullptr, MouseSetting::kFull, false}, {"0", MouseSetting::kNone, false},
               {"1", MouseSetting::kFull, false},   {"2", MouseSetting::kButtons, false},
               {"3", MouseSetting::kFull, true},    {"ja", MouseSetting::kFull, true},
               {"", MouseSetting::kFull, true},     {"02", MouseSetting::kFull, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    std::vector<std::string> reports;
    // A null pointer cannot be made into the map's std::string, so the unset case loads an empty
    // map.
    const HostSettings s = c.value ? Load({{"QZ_MOUSE", c.value}}, reports) : Load({}, reports);
    EXPECT_EQ(s.mouse, c.mouse);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    // Also keeps a null value out of the string built below: the unset row expects no report.
    if (c.reported) {
      EXPECT_EQ(reports[0], std::string("QZ_MOUSE: Wert \"") + c.value + "\" ist nicht 0, 1 oder 2, Einstellung ignoriert");
    }
  }
}


// QZ_NUMLOCK is 0 or 1; any other value is reported by name and ignored,
// which leaves NumLock off, never silently taken for one of them.
TEST(Settings, NumLockIsZeroOrOneAndAnythingElseIsReported) {
  const struct {
    const char* value;  // nullptr: not set
    bool numLock;
    bool reported;
  } cases[] = {{nullptr, false, false}, {"0", false, false}, {"1", true, false}, {"ja", false, true},
               {"yes", false, true},    {"2", false, true},   {"", false, true},   {"01", false, true},
               {"on", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    std::vector<std::string> reports;
    const HostSettings s = c.value ? Load({{"QZ_NUMLOCK", c.value}}, reports) : Load({}, reports);
    // A refused value and "0" both give false, so only the count of reports tells them apart.
    EXPECT_EQ(s.numLock, c.numLock);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(reports[0], std::string("QZ_NUMLOCK: Wert \"") + c.value + "\" ist weder 0 noch 1, Einstellung ignoriert");
    }
  }
}

// The check a setting of a few words shares: the words named as German
// lists them, for two and for more.
TEST(Settings, ChoiceSettingNamesTheWordsItTakes) {
  std::vector<std::string> reports;
  const auto report = [&](const std::string& r) { reports.push_back(r); };
  // The result is the position of the word in the list: "b" is the second of two, so 1. No match
  // gives no value, and "B" does not match "b".
  EXPECT_EQ(ChoiceSetting("QZ_X", "b", {"a", "b"}, report), 1u);
  EXPECT_EQ(ChoiceSetting("QZ_X", "B", {"a", "b"}, report), std::nullopt);
  EXPECT_EQ(ChoiceSetting("QZ_Y", "x", {"0", "1", "2", "3"}, report), std::nullopt);
  // Three calls but two reports: the one that matched says nothing.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "QZ_X: Wert \"B\" ist weder a noch b, Einstellung ignoriert");
  EXPECT_EQ(reports[1], "QZ_Y: Wert \"x\" ist nicht 0, 1, 2 oder 3, Einstellung ignoriert");
}

}  // namespace
}  // namespace qz::platform
