// qzinstall as a user runs it: in tmux, started in a medium folder mapped
// as A:, installing onto a folder mapped as C:, the whole screen compared
// with the layout built here cell by cell after each step, and the
// terminal checked after every end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crafted_archives.h"
#include "test_support.h"
#include "gnu_screen_session.h"
#include "terminal_fixture.h"
#include "tmux_session.h"

namespace qz {
namespace {

using test::TmuxSession;
namespace fs = std::filesystem;

const std::string kBanner = "INSTALL - Installation V 1.0  (c) 2026 Die Entwickler der QZ-Begleitprogramme";
const std::string kH = "\u2550";  // ═

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The 80 x 25 screen as the installer's layout puts it together.
class Layout {
 public:
  Layout() : rows_(25, std::u32string(80, U' ')) {}
  Layout& Put(int col, int row, const std::string& text) {
    const std::u32string t = Decode(text);
    for (std::size_t i = 0; i < t.size() && col - 1 + static_cast<int>(i) < 80; ++i) rows_[row - 1][col - 1 + i] = t[i];
    return *this;
  }
  Layout& Blank(int x1, int y1, int x2, int y2) {
    for (int r = y1; r <= y2; ++r) Put(x1, r, std::string(static_cast<std::size_t>(x2 - x1 + 1), ' '));
    return *this;
  }
  // A double-line frame with a blank inside.
  Layout& Window(int x1, int y1, int x2, int y2) {
    Blank(x1, y1, x2, y2);
    Put(x1, y1, "\u2554" + Repeat(kH, x2 - x1 - 1) + "\u2557");
    Put(x1, y2, "\u255A" + Repeat(kH, x2 - x1 - 1) + "\u255D");
    for (int r = y1 + 1; r < y2; ++r) Put(x1, r, "\u2551").Put(x2, r, "\u2551");
    return *this;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const auto& r : rows_) {
      std::string line = Encode(r);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

 private:
  std::vector<std::u32string> rows_;
};

const std::vector<std::string> kExplain1 = {
    " Sie wollen  die Diskette auf der  Festplatte Ihres Rechners instal-",
    " lieren. W\u00e4hlen Sie bitte die entsprechende Festplatte aus. Meistens",
    " ist das Festplatte C: ",
    "   Best\u00e4tigen Sie die Wahl mit <\u2500\u2518 Enter.",
};
const std::vector<std::string> kExplain2 = {
    " Wollen Sie die  Diskette auf  das angegebene  Unterverzeichnis in-",
    " stallieren?  Best\u00e4tigen Sie bitte mit  <\u2500\u2518 Enter  oder \u00e4ndern Sie ",
    " die Pfadbezeichnung. Existiert das Unterverzeichnis noch nicht, so",
    " wird es f\u00fcr Sie kreiert.",
};
const std::vector<std::string> kEndBox = {"", " Die Installation ist beendet.", " Dr\u00fccken Sie bitte <\u2500\u2518 oder Esc.", ""};

// The lower box with a title and four lines.
void Box(Layout& l, const std::string& title, const std::vector<std::string>& lines) {
  l.Put(7, 18, Repeat(kH, 36)).Put(8, 18, title).Blank(7, 19, 74, 22);
  for (std::size_t i = 0; i < lines.size(); ++i) l.Put(7, 19 + static_cast<int>(i), lines[i]);
}

// The base screen with the menu window and the first explanation.
Layout MenuScreen(bool copyStarted = false) {
  Layout l;
  l.Window(1, 1, 80, 24).Put(30, 1, "   INSTALLATION    ").Window(6, 18, 75, 23);
  l.Put(2, 24, copyStarted ? "Ctrl-Break - Abbruch" : "Esc-zur\u00fcck");
  Box(l, "Festplatte w\u00e4hlen", kExplain1);
  l.Window(32, 8, 48, 13);
  for (int i = 0; i < 4; ++i) l.Put(33, 9 + i, std::string(" Festplatte ") + static_cast<char>('C' + i) + ": ");
  return l;
}

// The path window over the menu: drive, field and the output lines.
Layout PathScreen(const std::string& drive, const std::string& field, const std::vector<std::string>& output = {},
                  bool copyStarted = false) {
  Layout l = MenuScreen(copyStarted);
  Box(l, "Pfad w\u00e4hlen", kExplain2);
  l.Window(4, 2, 77, 17).Put(6, 3, "Pfad :").Put(13, 3, drive).Put(15, 3, field);
  l.Put(4, 4, "\u2560" + Repeat(kH, 72) + "\u2563");
  for (std::size_t i = 0; i < output.size(); ++i) l.Put(5, 5 + static_cast<int>(i), output[i]);
  return l;
}

// The path window while the copy runs: the lower box says so.
Layout CopyScreen(const std::string& drive, const std::string& field, const std::vector<std::string>& output) {
  Layout l = PathScreen(drive, field, output, true);
  Box(l, "Diskette installieren", {"", " Nun wird die Diskette auf Ihre Festplatte installiert.", "", ""});
  return l;
}

Layout EndScreen(const std::string& drive, const std::string& field, const std::vector<std::string>& output) {
  Layout l = PathScreen(drive, field, output, true);
  Box(l, "Ende der Installation", kEndBox);
  return l;
}

using test::ShellQuote;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A line as the 80 columns of the terminal show it: cut into rows, without
// their trailing blanks.
std::vector<std::string> Wrapped(const std::string& line) {
  const std::u32string text = Decode(line);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size(); at += 80) {
    std::string row = Encode(text.substr(at, 80));
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

class QzinstallTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDir("a");
    dir.MakeDir("c");
    dir.MakeDir("tty");
  }
  // Runs qzinstall with `args` in host folder `cwd` (the medium, A:, unless
  // told) from a shell that keeps the terminal's mode before and after it
  // (written under another name and renamed, so a reader never sees half
  // of it) and reports the exit status.
  std::unique_ptr<TmuxSession> Start(const std::vector<std::string>& args = {}, test::Env env = {},
                                     const std::string& cwd = "") {
    std::string run = runPrefix + test::BinPath("qzinstall");
    for (const auto& a : args) run += " " + ShellQuote(a);
    const std::string script = "ulimit -c 0; " + test::RunKeepingTerminalMode(run, dir / "tty/before", dir / "tty/after");
    env.emplace("QZ_DRIVE_A", dir / "a");
    env.emplace("QZ_DRIVE_C", dir / "c");
    return std::make_unique<TmuxSession>(std::vector<std::string>{"/bin/bash", "-c", script}, env,
                                         cwd.empty() ? dir / "a" : cwd, 80, termRows);
  }
  static std::vector<std::string> Screen(TmuxSession& s) { return test::ScreenRows(s); }
  static std::string WaitScreen(TmuxSession& s, const std::vector<std::string>& want, int timeoutMs = test::kWaitMs) {
    return test::WaitScreen(s, want, timeoutMs);
  }
  static std::string WaitScreen(TmuxSession& s, const Layout& l, int timeoutMs = test::kWaitMs) {
    return test::WaitScreen(s, l.Rows(), timeoutMs);
  }
  // The cursor's screen column and row (1-based) and whether it shows.
  static std::string Cursor(TmuxSession& s) {
    std::istringstream in(s.Tmux({"display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y} #{cursor_flag}"}));
    int x = 0, y = 0, shown = 0;
    in >> x >> y >> shown;
    return std::to_string(x + 1) + "," + std::to_string(y + 1) + (shown ? " shown" : " hidden");
  }
  // The drive letter of the highlighted menu item, from the styled
  // capture (the highlight is a green background).
  static char Highlighted(TmuxSession& s) {
    const std::string styled = s.CaptureStyled();
    const auto at = styled.find("42m Festplatte ");
    return at == std::string::npos ? '?' : styled[at + 15];
  }
  static std::string WaitHighlight(TmuxSession& s, char want) {
    if (test::WaitUntil([&] { return Highlighted(s) == want; })) return "";
    return std::string("highlight on ") + Highlighted(s) + ", not " + want;
  }
  // The installer's process: the child of the shell in the pane.
  static int ProgramPid(TmuxSession& s) {
    const int shell = s.Pid();
    std::istringstream in(ReadAll("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children"));
    int pid = -1;
    in >> pid;
    return pid;
  }
  static char ProcessState(int pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
  }
  // Waits until the program has read every byte sent to its terminal and
  // sleeps waiting for more: the keys sent before have been handled.
  static bool WaitIdle(TmuxSession& s) {
    std::string tty = s.Tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"});
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    const int pid = ProgramPid(s);
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || pid <= 0) return false;
    int calm = 0;
    test::WaitUntil([&] {
      int waiting = -1;
      const bool drained = ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
      calm = drained && ProcessState(pid) == 'S' ? calm + 1 : 0;
      return calm >= 3;
    });
    ::close(fd);
    return calm >= 3;
  }
  // Stops process `pid` (SIGSTOP) as soon as file `rel` exists; true once
  // it is stopped.
  bool HoldOnceThere(int pid, const std::string& rel) const {
    if (!SeenAtOnce(rel) || ::kill(pid, SIGSTOP) != 0) return false;
    return test::WaitUntil([&] { return ProcessState(pid) == 'T'; });
  }
  // Waits until file `rel` exists, looked for often, so that the test
  // acts early in the work that made it.
  bool SeenAtOnce(const std::string& rel) const {
    bool there = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kWaitMs);
    while (!there && std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      there = fs::exists(dir / rel, ec);
      if (!there) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return there;
  }
  // Ends session `s` and empties the hard disk and the terminal records, so
  // that a test may run its installation again as at its start.
  void StartAfresh(std::unique_ptr<TmuxSession>& s) const {
    s.reset();
    fs::remove_all(dir / "c");
    fs::create_directory(dir / "c");
    fs::remove(dir / "tty/before");
    fs::remove(dir / "tty/after");
  }
  // The program has ended with `exitCode` and left the terminal as it
  // was; the normal screen shows `lines` above the exit line.
  void ExpectEnded(TmuxSession& s, std::vector<std::string> lines, int exitCode = 0) {
    lines.push_back("EXIT " + std::to_string(exitCode));
    ASSERT_TRUE(s.WaitFor("EXIT")) << s.Capture();
    std::vector<std::string> want = lines;
    want.resize(25);
    EXPECT_EQ(WaitScreen(s, want), "");
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag}"}), "0 1\n")
        << "main screen, cursor shown";
    ASSERT_TRUE(dir.WaitFor("tty/after"));
    EXPECT_EQ(dir.Read("tty/before"), dir.Read("tty/after")) << "the terminal mode as it was";
  }
  // Starts the installer and accepts drive C: and the proposed path: the
  // copy begins. The installer's process id; -1 when it did not get there.
  int StartTheCopy(std::unique_ptr<TmuxSession>& s) {
    s = Start();
    std::string diff = WaitScreen(*s, MenuScreen());
    EXPECT_EQ(diff, "");
    if (!diff.empty()) return -1;
    s->SendKeys({"Enter"});
    diff = WaitScreen(*s, PathScreen("C:", "\\KALKULO"));
    EXPECT_EQ(diff, "");
    const int pid = diff.empty() ? ProgramPid(*s) : -1;
    if (pid > 1) s->SendKeys({"Enter"});
    return pid;
  }
  // What the normal screen holds after an installation into `dosTarget`,
  // host folder `rel` of the test's folder: the banner and the line of
  // standard error that names the folder.
  std::vector<std::string> Installed(const std::string& dosTarget = "C:\\KALKULO",
                                     const std::string& rel = "c/KALKULO") const {
    std::vector<std::string> lines = {kBanner};
    for (const std::string& row : Wrapped("Installiert in " + dosTarget + " (Ordner " + (dir / rel) + ")")) {
      lines.push_back(row);
    }
    return lines;
  }
  // The normal screen after the end: its lines above the "EXIT" line.
  static std::vector<std::string> LinesAboveExit(TmuxSession& s) {
    std::vector<std::string> lines = test::Lines(s.Capture());
    const auto exit = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("EXIT ", 0) == 0; });
    lines.erase(exit, lines.end());
    return lines;
  }
  // What a screen leaves on the normal screen when the program ends with
  // the cursor in `cursorRow` (1-based): its rows down to that row, the
  // cursor's own only when it holds text.
  static std::vector<std::string> RowsDownTo(std::vector<std::string> rows, int cursorRow) {
    rows.resize(static_cast<std::size_t>(cursorRow));
    if (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  // The terminal as it was found: main screen, cursor shown, the mode.
  void ExpectTerminalRestored(TmuxSession& s) {
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag}"}), "0 1\n")
        << "main screen, cursor shown";
    ASSERT_TRUE(dir.WaitFor("tty/after"));
    EXPECT_EQ(dir.Read("tty/before"), dir.Read("tty/after")) << "the terminal mode as it was";
  }
  // A medium of many small files, so that copying takes a while.
  static constexpr int kManyFiles = 2500;
  static std::string ManyName(int i) {
    std::string n = std::to_string(i);
    return "F" + std::string(5 - n.size(), '0') + n + ".DAT";
  }
  void ManyFiles() const {
    for (int i = 1; i <= kManyFiles; ++i)
      dir.Write("a/" + ManyName(i), std::string(static_cast<std::size_t>(1000 + i), static_cast<char>('A' + i % 26)));
  }
  // A small medium: two product files, the installer, one subdirectory.
  void SmallMedium() {
    dir.Write("a/QZ.TEX", "Texte\r\n");
    dir.Write("a/QZ.EXE", std::string(5000, 'Q'));
    dir.Write("a/INSTALL.EXE", "MZ installer");
    dir.Write("a/DATEN/BERICHT.KLK", "Bericht\r\n");
  }
  // The output of copying SmallMedium into C:\KALKULO, made first.
  static std::vector<std::string> SmallMediumOutput(bool made = true) {
    std::vector<std::string> out;
    if (made) out = {"MKDIR  C:\\KALKULO", ""};
    for (const char* l : {"COPY   A:\\QZ.EXE", "COPY   A:\\QZ.TEX", "2 Datei(en) kopiert.", ""}) out.emplace_back(l);
    if (made) out.insert(out.end(), {"MKDIR  C:\\KALKULO\\DATEN", ""});
    for (const char* l : {"COPY   A:\\DATEN\\BERICHT.KLK", "1 Datei(en) kopiert.", ""}) out.emplace_back(l);
    return out;
  }
  test::TempDir dir;
  // Put in front of the program's command line (a wrapper that runs it).
  std::string runPrefix;
  // The terminal's rows: 25, or 24 (the default of most terminals), where
  // every screen shows its rows 1-24, as its row 25 is blank.
  int termRows = 25;
};

// The screens at 80 x 25 and at 80 x 24 alike.
class QzinstallScreens : public QzinstallTerminal, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    QzinstallTerminal::SetUp();
    termRows = GetParam();
  }
};
std::string RowsName(const ::testing::TestParamInfo<int>& p) { return "Rows" + std::to_string(p.param); }
INSTANTIATE_TEST_SUITE_P(TerminalRows, QzinstallScreens, ::testing::Values(25, 24), RowsName);

// Neither A: nor B: mapped (the empty QZ_DRIVE_A unmaps A: on purpose):
// after the drive message, the setting is named with what it is.
TEST_P(QzinstallScreens, StartDriveCheckNamesTheFloppySetting) {
  auto s = Start({}, {{"QZ_DRIVE_A", ""}}, dir / "c");
  ExpectEnded(*s, {kBanner, "INSTALL bitte auf Laufwerk A: oder B: starten.",
                   "QZ_DRIVE_A ist leer: kein Laufwerk A: (oder: qzinstall --medium=PFAD)"});
}

// Started in a folder that no drive holds, with A: and C: mapped
// elsewhere: the folder becomes D:, so the installer refuses with its
// start-drive message instead of taking the folder for the medium, and
// standard error says which letter it became.
TEST_F(QzinstallTerminal, FolderOnNoDriveIsNeverTakenForTheMedium) {
  SmallMedium();
  dir.Write("privat/BRIEF.TXT", "privat");
  auto s = Start({}, {}, dir / "privat");
  std::vector<std::string> want = {kBanner, "INSTALL bitte auf Laufwerk A: oder B: starten."};
  for (const std::string& row :
       Wrapped("Das aktuelle Verzeichnis \"" + (dir / "privat") + "\" liegt auf keinem Laufwerk und ist D:\\")) {
    want.push_back(row);
  }
  ExpectEnded(*s, want);
  EXPECT_FALSE(dir.Exists("c/KALKULO"));
}

// A QZ_DRIVE_C that is set but unusable leaves C: unmapped (never the
// default "/"): error 15 in the window, the setting reported at the start
// as a bad value, and after the end the hint that says why.
TEST_P(QzinstallScreens, DriveSettingThatIsSetButUnusableIsErrorFifteenWithWhy) {
  SmallMedium();
  dir.Write("c.img", "kein Abbild");
  const std::string missing = dir / "dos-c";
  const std::string file = dir / "c.img";
  const struct {
    std::string value, report, hint;
  } cases[] = {
      {"", "", "QZ_DRIVE_C ist leer: kein Laufwerk C:"},
      {missing, "QZ_DRIVE_C: Verzeichnis \"" + missing + "\" nicht vorhanden, Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: Verzeichnis \"" + missing + "\" nicht vorhanden"},
      {"dos-c", "QZ_DRIVE_C: kein absoluter Pfad (\"dos-c\"), Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: kein absoluter Pfad (\"dos-c\")"},
      {file, "QZ_DRIVE_C: Datei \"" + file + "\" ist kein Datentr\u00e4ger, Einstellung ignoriert",
       "QZ_DRIVE_C ist nicht verwendbar: Datei \"" + file + "\" ist kein Datentr\u00e4ger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("QZ_DRIVE_C=" + c.value);
    dir.Write("tty/after", "");
    fs::remove(dir / "tty/after");
    auto s = Start({}, {{"QZ_DRIVE_C", c.value}});
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    s->SendKeys({"Enter"});
    ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
    // A target whose parent is nowhere: were C: the default "/", nothing
    // could be made or copied there either.
    s->SendKeys({"F1", "\\qz-fehlt\\neu"});
    ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\qz-fehlt\\neu")), "");
    s->SendKeys({"Enter"});
    EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\QZ-FEHLT\\NEU",
                                        {"Fehler 15 : Festplatte nicht gefunden. Dr\u00fccken Sie Esc."})),
              "");
    s->SendKeys({"Escape"});
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    s->SendKeys({"Escape"});
    std::vector<std::string> want = c.report.empty() ? std::vector<std::string>{} : Wrapped(c.report);
    want.push_back(kBanner);
    for (const std::string& row : Wrapped(c.hint)) want.push_back(row);
    ExpectEnded(*s, want);
  }
}

// Started in the medium's folder, with A: spelled with "/./", "//" or
// through a link (as /media/cdrom leads to cdrom0): A: is the current
// drive, and the menu follows.
TEST_F(QzinstallTerminal, MediumFolderSpelledOtherwiseIsDriveA) {
  SmallMedium();
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "cdrom").c_str()), 0);
  std::unique_ptr<TmuxSession> s;
  for (const std::string& a : {dir / "a/.", dir.Path() + "//a", dir / "cdrom"}) {
    SCOPED_TRACE(a);
    StartAfresh(s);
    s = Start({}, {{"QZ_DRIVE_A", a}});
    EXPECT_EQ(WaitScreen(*s, MenuScreen()), "");
    s->SendKeys({"Escape"});
    ExpectEnded(*s, {kBanner});
  }
}

TEST_P(QzinstallScreens, StartDriveCheckAndUsageText) {
  {
    // Started in the folder mapped as C:.
    auto s = Start({}, {}, dir / "c");
    ExpectEnded(*s, {kBanner, "INSTALL bitte auf Laufwerk A: oder B: starten."});
  }
  const std::vector<std::string> usage = {kBanner,
                                          "FEHLER 258 : Parameterfehler",
                                          "",
                                          "INSTALL [Parameter]",
                                          "",
                                          "   /C        : CGA-Synchronisation (EIN=/C+, AUS=/C-)",
                                          "   /V        : Farbattribute (mono=/Vm, color=/Vc)",
                                          ""};
  const std::vector<std::vector<std::string>> wrong = {{"/X"}, {"/C"}, {"C+"}, {"/Vx"}, {"/C+", "/B"}, {"/V"}, {"/C*"}};
  for (const auto& args : wrong) {
    dir.Write("tty/after", "");
    fs::remove(dir / "tty/after");
    auto s = Start(args);
    ExpectEnded(*s, usage);
  }
}

TEST_P(QzinstallScreens, WholeInstallationFromMenuToEndDialog) {
  SmallMedium();
  // Switches in either case, only their first three characters counting.
  auto s = Start({"/c+", "/vA", "/B-", "/C-xyz"});
  EXPECT_EQ(WaitScreen(*s, MenuScreen()), "");
  EXPECT_EQ(WaitHighlight(*s, 'C'), "");
  EXPECT_EQ(Cursor(*s).substr(Cursor(*s).find(' ')), " hidden");
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  EXPECT_EQ(Cursor(*s), "23,3 shown") << "after the proposal's last letter";
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput())), "");
  // Only Enter or Esc close the end dialog.
  s->SendKeys({"x", "F1", "Down", "Space", "C-a"});
  ASSERT_TRUE(WaitIdle(*s));
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput()), 0), "");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.EXE"), std::string(5000, 'Q'));
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "Bericht\r\n");
  EXPECT_FALSE(dir.Exists("c/KALKULO/INSTALL.EXE"));
}

// QZ_MOUSE=2: the terminal reports buttons and the wheel, not the
// pointer's movement; a pointer moved over the menu moves nothing, the
// wheel moves the highlight, a click anywhere takes the highlighted item.
TEST_F(QzinstallTerminal, MouseWithButtonsAndWheelOnly) {
  SmallMedium();
  auto s = Start({}, {{"QZ_MOUSE", "2"}});
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  EXPECT_EQ(s->Tmux({"display-message", "-p", "-t", "t",
                     "#{mouse_standard_flag} #{mouse_button_flag} #{mouse_all_flag} #{mouse_sgr_flag}"}),
            "1 0 0 1\n");
  // Motion reports (SGR 35: no button) down over the menu, as some
  // terminals send them unasked: each read on its own.
  for (const char* motion : {"\x1B[<35;40;9M", "\x1B[<35;40;12M", "\x1B[<35;40;14M"}) {
    s->SendBytes(motion);
    ASSERT_TRUE(WaitIdle(*s));
  }
  EXPECT_EQ(Highlighted(*s), 'C');
  s->SendBytes("\x1B[<65;40;12M");  // wheel down
  EXPECT_EQ(WaitHighlight(*s, 'D'), "");
  s->SendBytes("\x1B[<65;40;12M");
  EXPECT_EQ(WaitHighlight(*s, 'E'), "");
  s->SendBytes("\x1B[<64;40;12M");  // wheel up
  EXPECT_EQ(WaitHighlight(*s, 'D'), "");
  s->SendBytes("\x1B[<64;40;12M");
  EXPECT_EQ(WaitHighlight(*s, 'C'), "");
  // A left click on the row of "Festplatte F:" is Enter on C:.
  s->SendBytes("\x1B[<0;40;12M\x1B[<0;40;12m");
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Escape"});
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {kBanner});
}

// 80 x 23 and 79 x 25 are too small, as ever: one line that says so,
// and the menu as soon as the terminal is 80 x 24.
TEST_F(QzinstallTerminal, TooSmallTerminalShowsOneLineUntilItIsEightyByTwentyFour) {
  SmallMedium();
  termRows = 23;
  auto s = Start();
  const std::string line = "Terminal zu klein: mindestens 80 x 25 Zeichen n\u00f6tig (jetzt ";
  ASSERT_TRUE(s->WaitFor(line + "80 x 23)")) << s->Capture();
  s->Tmux({"resize-window", "-t", "t", "-x", "79", "-y", "25"});
  ASSERT_TRUE(s->WaitFor(line + "79 x 25)")) << s->Capture();
  EXPECT_EQ(test::Lines(s->Capture())[1], "");
  s->Tmux({"resize-window", "-t", "t", "-x", "80", "-y", "24"});
  EXPECT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {kBanner});
}

// The parameters of the control sequence at `start` (its ESC) up to its
// final byte, which `final` receives.
std::vector<int> ParamsAt(const std::string& sent, std::size_t start, char& final) {
  std::vector<int> params;
  int v = 0;
  final = 0;
  for (std::size_t i = start + 2; i < sent.size(); ++i) {
    if (sent[i] >= '0' && sent[i] <= '9') {
      v = v * 10 + (sent[i] - '0');
      continue;
    }
    params.push_back(v);
    v = 0;
    if (sent[i] != ';') {
      final = sent[i];
      break;
    }
  }
  return params;
}

// The parameters of the SGR sequence that comes right before the first
// `text` in the bytes a terminal received; empty when another byte comes
// between.
std::vector<int> SgrBefore(const std::string& sent, const std::string& text) {
  const std::size_t at = sent.find(text);
  if (at == std::string::npos || at == 0 || sent[at - 1] != 'm') return {};
  const std::size_t start = sent.rfind("\x1B[", at);
  char final = 0;
  return start == std::string::npos ? std::vector<int>{} : ParamsAt(sent, start, final);
}

// Monochrome terminals (TERM=vt100, NO_COLOR, also with the colour
// set-up asked for by /Vc): the selected menu item in reverse video, the
// others plain, no colour at all, as the bytes sent to the terminal show.
TEST_F(QzinstallTerminal, MonochromeHighlightIsReverseVideo) {
  SmallMedium();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    test::Env env;
    std::string prefix;
  } cases[] = {
      {"TERM=vt100", {}, {}, "TERM=vt100 "},
      {"NO_COLOR", {}, {{"NO_COLOR", "1"}}, ""},
      {"/Vc NO_COLOR", {"/Vc"}, {{"NO_COLOR", "1"}}, ""},
  };
  std::unique_ptr<TmuxSession> s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh(s);
    runPrefix = c.prefix;
    s = Start(c.args, c.env);
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    const std::string log = dir / "tty/sent.log";
    fs::remove(log);
    s->Tmux({"pipe-pane", "-O", "-t", "t", "cat >> " + test::ShellQuote(log)});
    s->Tmux({"resize-window", "-t", "t", "-x", "80", "-y", "26"});  // drawn again, whole
    std::string sent;
    ASSERT_TRUE(test::WaitUntil([&] {
      sent = dir.Read("tty/sent.log");
      return sent.find(" Festplatte F: ") != std::string::npos;
    })) << sent;
    // The menu is drawn before the explanation, which names C: too.
    const std::vector<int> selected = SgrBefore(sent, " Festplatte C: ");
    EXPECT_NE(std::find(selected.begin(), selected.end(), 7), selected.end()) << "reverse";
    const std::vector<int> other = SgrBefore(sent, " Festplatte D: ");
    EXPECT_EQ(std::find(other.begin(), other.end(), 7), other.end()) << "not reverse";
    for (std::size_t i = sent.find("\x1B["); i != std::string::npos; i = sent.find("\x1B[", i + 1)) {
      char final = 0;
      const std::vector<int> params = ParamsAt(sent, i, final);
      if (final != 'm') continue;
      for (int p : params) EXPECT_FALSE(p >= 30 && p <= 47) << "colour " << p;
    }
    s->SendKeys({"Escape"});
    ExpectEnded(*s, {kBanner});
  }
}

// GNU screen with "altscreen off", its default (80 x 24): the menu's
// screen stays after the end, moved up, and the banner and the shell's
// line stand below it at the bottom.
TEST_F(QzinstallTerminal, EndInGnuScreenWithoutAlternateScreen) {
  if (const std::string tool = test::MissingTool({"screen"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  SmallMedium();
  const std::string script = test::BinPath("qzinstall") + "; echo EXIT $?; exec sleep 600";
  test::GnuScreenSession s({"/bin/bash", "-c", script}, {{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}},
                           dir / "a", "altscreen off\nstartup_message off\n");
  std::vector<std::string> menu = MenuScreen().Rows();
  menu.resize(24);
  for (auto& line : menu) line = test::GnuScreenSession::AsHardcopy(line);
  std::vector<std::string> got;
  (void)test::WaitUntil([&] { return (got = s.Hardcopy()) == menu; });
  ASSERT_EQ(got, menu);
  s.Stuff("\x1B");
  ASSERT_TRUE(s.WaitFor("EXIT 0"));
  std::vector<std::string> want(menu.begin() + 3, menu.end());
  want.insert(want.end(), {kBanner, "EXIT 0", ""});
  EXPECT_EQ(s.Hardcopy(), want);
}

TEST_F(QzinstallTerminal, EveryMenuKey) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  const struct {
    std::string key;
    char item;
  } steps[] = {
      {"Down", 'D'}, {"Down", 'E'},     {"Up", 'D'},       {"End", 'F'},   {"Down", 'F'},  {"Home", 'C'},
      {"Up", 'C'},   {"NPage", 'F'},    {"PPage", 'C'},    {"C-End", 'F'}, {"C-Home", 'C'}, {"Right", 'C'},
      {"Left", 'C'}, {"Down", 'D'},     {"x", 'D'},        {"F1", 'D'},
  };
  for (const auto& st : steps) {
    s->SendKeys({st.key});
    ASSERT_TRUE(WaitIdle(*s)) << st.key;
    EXPECT_EQ(WaitHighlight(*s, st.item), "") << st.key;
    EXPECT_EQ(WaitScreen(*s, MenuScreen(), 0), "") << st.key;
  }
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {kBanner});
  EXPECT_FALSE(dir.Exists("c/KALKULO.BAT"));
}

// Delete, Insert and Ctrl-End as st sends them outside keypad-transmit
// mode, typed as raw bytes into the menu and the path field.
TEST_F(QzinstallTerminal, StsDeleteInsertAndCtrlEndWork) {
  const std::string del = "\x1B[P", ins = "\x1B[4h", ctrlEnd = "\x1B[J";
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  for (const std::string& key : {del, ins}) {
    s->SendBytes(key);
    ASSERT_TRUE(WaitIdle(*s));
    EXPECT_EQ(WaitHighlight(*s, 'C'), "") << "not a menu key";
    EXPECT_EQ(WaitScreen(*s, MenuScreen(), 0), "");
  }
  s->SendBytes(ctrlEnd);
  EXPECT_EQ(WaitHighlight(*s, 'F'), "") << "Ctrl-End: the last item";
  s->SendKeys({"Home", "Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  // Delete takes the backslash under the cursor (F1 would clear the
  // field); Insert turns insert mode on, so the X goes in before the K.
  s->SendKeys({"Home"});
  s->SendBytes(del);
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "KALKULO")), "");
  s->SendBytes(ins);
  s->SendKeys({"X"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "XKALKULO")), "");
  EXPECT_EQ(Cursor(*s), "16,3 shown");
  s->SendBytes(ctrlEnd);
  ASSERT_TRUE(WaitIdle(*s));
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "XKALKULO"), 0), "") << "Ctrl-End is no key of the field";
  EXPECT_EQ(Cursor(*s), "16,3 shown");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Die Installation ist beendet.")) << s->Capture();
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed("C:\\XKALKULO", "c/XKALKULO"));
  EXPECT_EQ(dir.Read("c/XKALKULO/QZ.TEX"), "Texte\r\n");
}

TEST_P(QzinstallScreens, UnmappedDriveShowsItsErrorAndEscLeadsBack) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Down", "Enter"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("D:", "\\KALKULO")), "");
  EXPECT_EQ(Cursor(*s), "23,3 shown");
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("D:", "\\KALKULO", {"Fehler 15 : Festplatte nicht gefunden. Dr\u00fccken Sie Esc."})), "");
  EXPECT_EQ(Cursor(*s), "23,3 shown") << "back in the field where it was";
  s->SendKeys({"Escape"});
  EXPECT_EQ(WaitScreen(*s, MenuScreen()), "");
  EXPECT_EQ(WaitHighlight(*s, 'D'), "") << "the same item";
  s->SendKeys({"Escape"});
  // After the end, standard error names the setting of the drive.
  ExpectEnded(*s, {kBanner, "QZ_DRIVE_D ist nicht gesetzt"});
}

TEST_P(QzinstallScreens, EditedPathKeepsTheCursorThroughAnErrorThenInstalls) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  // Clear the field, insert mode on, then a lower-case path with blanks
  // around it and no leading backslash, whose parent does not exist.
  s->SendKeys({"F1", "IC", "  kalkulo\\neu  "});
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "  kalkulo\\neu")), "");
  EXPECT_EQ(Cursor(*s), "30,3 shown");
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO\\NEU", {"MKDIR  C:\\KALKULO\\NEU", "Fehler 3 : Pfad nicht gefunden."})),
            "");
  EXPECT_EQ(Cursor(*s), "30,3 shown") << "where the user left it";
  EXPECT_FALSE(dir.Exists("c/KALKULO"));
  // Corrected: back to the "\" before NEU and everything right of it gone
  // (still in insert mode: typing "X" there and deleting it again).
  s->SendKeys({"Home", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "X"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULOX\\NEU", {"MKDIR  C:\\KALKULO\\NEU", "Fehler 3 : Pfad nicht gefunden."})),
            "") << "insert mode was kept";
  s->SendKeys({"BSpace", "F4"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO\\", {"MKDIR  C:\\KALKULO\\NEU", "Fehler 3 : Pfad nicht gefunden."})),
            "");
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO\\", SmallMediumOutput())), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, Installed());
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "Bericht\r\n");
}

// A drive typed in front of the path: the chosen drive's own letter and
// colon are that drive, in either case; another letter is error 15 and
// the field comes back as typed, nothing made.
TEST_F(QzinstallTerminal, DrivePrefixInThePathField) {
  SmallMedium();
  const std::string fifteen = "Fehler 15 : Festplatte nicht gefunden. Dr\u00fccken Sie Esc.";
  const struct {
    std::string typed;
    std::string target, rel;  // the installation's target; empty: error 15
  } cases[] = {
      {"C:\\NEU", "C:\\NEU", "c/NEU"},
      {"c:neu", "C:\\NEU", "c/NEU"},
      {" C:\\NEU\\ ", "C:\\NEU", "c/NEU"},
      {"C:", "C:\\", "c"},
      {"c:\\", "C:\\", "c"},
      {"D:\\NEU", "", ""},
      {"a:\\x", "", ""},
      {"Q:", "", ""},
  };
  std::unique_ptr<TmuxSession> s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    StartAfresh(s);
    s = Start();
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    s->SendKeys({"Enter"});
    ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
    s->SendKeys({"F1", c.typed, "Enter"});
    if (c.target.empty()) {
      EXPECT_EQ(WaitScreen(*s, PathScreen("C:", c.typed, {fifteen})), "");
      s->SendKeys({"Escape"});
      ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
      s->SendKeys({"Escape"});
      ExpectEnded(*s, {kBanner});
      EXPECT_TRUE(fs::is_empty(dir / "c")) << "nothing made";
      continue;
    }
    ASSERT_TRUE(s->WaitFor("Die Installation ist beendet.")) << s->Capture();
    s->SendKeys({"Enter"});
    ExpectEnded(*s, Installed(c.target, c.rel));
    EXPECT_EQ(dir.Read(c.rel + "/QZ.TEX"), "Texte\r\n");
    const std::string batch = dir.Read("c/KALKULO.BAT");
    EXPECT_EQ(batch.substr(0, batch.find('\r')), c.target == "C:\\" ? "CD C:" : "CD " + c.target);
  }
}

// A bare start with no medium mapped: the hint names the setting and the
// option that names the medium.
TEST_F(QzinstallTerminal, BareStartNamesTheMediumOption) {
  TmuxSession s({test::BinPath("qzinstall")}, {{"QZ_DRIVE_C", dir / "c"}}, dir / "c");
  ASSERT_TRUE(s.WaitFor("--medium")) << s.Capture();
  const std::vector<std::string> lines = test::Lines(s.Capture());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "QZ_DRIVE_A ist nicht gesetzt (oder: qzinstall --medium=PFAD)"),
            lines.end())
      << s.Capture();
}

TEST_F(QzinstallTerminal, EmptyFieldInstallsIntoTheRoot) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"F1", "Enter"});
  std::vector<std::string> out = {"COPY   A:\\QZ.EXE", "COPY   A:\\QZ.TEX", "2 Datei(en) kopiert.", "",
                                  "MKDIR  C:\\DATEN", "", "COPY   A:\\DATEN\\BERICHT.KLK", "1 Datei(en) kopiert.", ""};
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "", out)), "") << "the field as the edit left it";
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed("C:\\", "c"));
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\r\nQZ\r\nCD C:\\\r\n");
  EXPECT_EQ(dir.Read("c/QZ.TEX"), "Texte\r\n");
}

TEST_F(QzinstallTerminal, SecondInstallationKeepsTheBatchFile) {
  SmallMedium();
  const std::string mine = "@ECHO OFF\r\nREM meine eigene\r\nCD C:\\KALKULO\r\nQZ /X\r\n\x1A";
  dir.Write("c/KALKULO.BAT", mine);
  dir.Write("c/KALKULO/QZ.TEX", "old");
  dir.MakeDir("c/KALKULO/DATEN");
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput(false))), "");
  s->SendKeys({"Enter"});
  std::vector<std::string> after = Installed();
  for (const std::string& row :
       Wrapped("1 ersetzte Datei aufbewahrt in C:\\KALKULO.001 (Ordner " + (dir / "c/KALKULO.001") + ")")) {
    after.push_back(row);
  }
  ExpectEnded(*s, after);
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), mine);
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n") << "copied again";
  EXPECT_EQ(dir.Read("c/KALKULO.001/QZ.TEX"), "old") << "the replaced one kept";
}

// Installing again keeps what the user changed: each installed file whose
// bytes differ from the medium's goes first into the first free
// C:\KALKULO.nnn, in its subfolder; unchanged ones are only copied. The
// screens are those of any installation; after the end standard error
// says how many files were kept and where.
TEST_F(QzinstallTerminal, SecondAndThirdInstallationKeepTheReplacedFiles) {
  SmallMedium();
  std::unique_ptr<TmuxSession> s;
  const auto install = [&](bool made, const std::vector<std::string>& after) {
    s.reset();
    fs::remove(dir / "tty/before");
    fs::remove(dir / "tty/after");
    s = Start();
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    s->SendKeys({"Enter"});
    ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
    s->SendKeys({"Enter"});
    EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput(made))), "");
    s->SendKeys({"Enter"});
    ExpectEnded(*s, after);
  };
  const auto kept = [&](const std::string& line) {
    std::vector<std::string> lines = Installed();
    for (const std::string& row : Wrapped(line)) lines.push_back(row);
    return lines;
  };
  install(true, Installed());
  EXPECT_FALSE(dir.Exists("c/KALKULO.001"));

  dir.Write("c/KALKULO/DATEN/BERICHT.KLK", "Bericht 2026, bearbeitet\r\n");
  install(false, kept("1 ersetzte Datei aufbewahrt in C:\\KALKULO.001 (Ordner " + (dir / "c/KALKULO.001") + ")"));
  EXPECT_EQ(dir.Read("c/KALKULO.001/DATEN/BERICHT.KLK"), "Bericht 2026, bearbeitet\r\n");
  EXPECT_FALSE(dir.Exists("c/KALKULO.001/QZ.TEX")) << "an unchanged file is not kept";
  EXPECT_FALSE(dir.Exists("c/KALKULO.001/QZ.EXE"));
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "Bericht\r\n");

  dir.Write("c/KALKULO/QZ.TEX", "meine Texte\r\n");
  dir.Write("c/KALKULO/DATEN/BERICHT.KLK", "wieder bearbeitet\r\n");
  install(false, kept("2 ersetzte Dateien aufbewahrt in C:\\KALKULO.002 (Ordner " + (dir / "c/KALKULO.002") + ")"));
  EXPECT_EQ(dir.Read("c/KALKULO.002/QZ.TEX"), "meine Texte\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO.002/DATEN/BERICHT.KLK"), "wieder bearbeitet\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO.001/DATEN/BERICHT.KLK"), "Bericht 2026, bearbeitet\r\n") << "the first backup stays";
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n");
}

TEST_P(QzinstallScreens, BatchFileThatCannotBeMadeIsSaid) {
  SmallMedium();
  dir.MakeDir("c/KALKULO.BAT");  // a directory of that name: the file can be neither read nor made
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  auto out = SmallMediumOutput();
  out.push_back("Fehler 5 : Datei Zugriff abgelehnt.");
  out.erase(out.begin());  // twelve lines and the cursor's row: the area has scrolled by one
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", out)), "");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  EXPECT_TRUE(fs::is_directory(dir / "c/KALKULO.BAT"));
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n");
}

TEST_F(QzinstallTerminal, EscInThePathFieldThenAFreshProposal) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Down", "Down", "Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("E:", "\\KALKULO")), "");
  s->SendKeys({"Home", "IC", "XY"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("E:", "XY\\KALKULO")), "");
  s->SendKeys({"Escape"});
  EXPECT_EQ(WaitScreen(*s, MenuScreen()), "");
  EXPECT_EQ(WaitHighlight(*s, 'E'), "");
  s->SendKeys({"Enter"});
  EXPECT_EQ(WaitScreen(*s, PathScreen("E:", "\\KALKULO")), "") << "built afresh";
  EXPECT_EQ(Cursor(*s), "23,3 shown") << "the edit state starts anew";
  s->SendKeys({"Escape"});
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {kBanner});
  EXPECT_TRUE(fs::is_empty(dir / "c"));
}

TEST_F(QzinstallTerminal, CtrlCOutsideTheCopyEndsTheProgram) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"C-c"});
  ASSERT_TRUE(s->WaitFor("EXIT 130")) << s->Capture();
  EXPECT_EQ(s->Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag}"}), "0 1\n");
  ASSERT_TRUE(dir.WaitFor("tty/after"));
  EXPECT_EQ(dir.Read("tty/before"), dir.Read("tty/after"));
  EXPECT_TRUE(fs::is_empty(dir / "c"));
}

TEST_F(QzinstallTerminal, CtrlCDuringTheCopyFinishesTheFileAndStops) {
  ManyFiles();
  std::unique_ptr<TmuxSession> s;
  const int pid = StartTheCopy(s);
  ASSERT_GT(pid, 1) << "no process id of the installer: no signal may go to it";
  // The copy has begun: hold the program while the break key goes in.
  ASSERT_TRUE(HoldOnceThere(pid, "c/KALKULO/" + ManyName(1)));
  ASSERT_FALSE(dir.Exists("c/KALKULO/" + ManyName(kManyFiles))) << "the copy ran to its end before the break key";
  s->SendKeys({"C-c"});
  auto pending = [pid] {
    std::istringstream in(ReadAll("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    unsigned long long bits = 0;
    while (std::getline(in, line))
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) bits |= std::stoull(line.substr(7), nullptr, 16);
    return (bits & (1ull << (SIGINT - 1))) != 0;
  };
  ASSERT_TRUE(test::WaitUntil(pending));
  ::kill(pid, SIGCONT);
  ASSERT_TRUE(s->WaitFor("Ende der Installation")) << s->Capture();
  // The output area ends with the last COPY line and "^C". The break
  // came either while that file was copied (it is finished, the run stops
  // before the next) or after its line and before its copy (the file is
  // not begun: its own "^C", then the run's); both are the program's
  // right behaviour.
  const auto rows = Screen(*s);
  const std::string border = "\u2551  \u2551";
  auto area = [&](int r) {
    std::string text = rows[static_cast<std::size_t>(r)].substr(border.size());
    text = text.substr(0, text.size() - border.size());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  int copyRow = -1;
  for (int r = 4; r < 16; ++r)
    if (area(r).rfind("COPY   A:\\F", 0) == 0) copyRow = r;
  ASSERT_GE(copyRow, 0) << s->Capture();
  const int last = std::stoi(area(copyRow).substr(11, 5));
  ASSERT_LT(last, kManyFiles);
  std::vector<std::string> after;
  for (int r = copyRow + 1; r < 16 && !area(r).empty(); ++r) after.push_back(area(r));
  const bool begun = after == std::vector<std::string>{"^C"};
  ASSERT_TRUE(begun || after == (std::vector<std::string>{"^C", "^C"})) << s->Capture();
  EXPECT_EQ(rows[23].substr(0, 3 + 20), "\u255ACtrl-Break - Abbruch");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  // Every file before the last COPY line is whole, and that one too when
  // its copy had begun; none after it exists.
  const int copied = begun ? last : last - 1;
  int whole = 0, present = 0;
  for (int i = 1; i <= kManyFiles; ++i) {
    if (!dir.Exists("c/KALKULO/" + ManyName(i))) continue;
    ++present;
    whole += dir.Read("c/KALKULO/" + ManyName(i)) == dir.Read("a/" + ManyName(i)) ? 1 : 0;
  }
  EXPECT_EQ(present, copied);
  EXPECT_EQ(whole, copied);
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n") << "written after the break too";
}

// The first file is large: its COPY line is on the screen while the file
// is still being written.
TEST_P(QzinstallScreens, CopyLineIsShownBeforeALargeFileIsWritten) {
  constexpr std::uintmax_t kSize = 64u << 20;
  dir.Write("a/BIG.DAT", "");
  fs::resize_file(dir / "a/BIG.DAT", kSize);  // sparse: quick to make and to read
  const Layout end = EndScreen("C:", "\\KALKULO", {"MKDIR  C:\\KALKULO", "", "COPY   A:\\BIG.DAT", "1 Datei(en) kopiert.", ""});
  // On a loaded machine the whole file may be copied before the program is
  // held; such a round shows nothing, so it is ended and the copy made again.
  for (int round = 1;; ++round) {
    std::unique_ptr<TmuxSession> s;
    const int pid = StartTheCopy(s);
    ASSERT_GT(pid, 1) << "no process id of the installer: no signal may go to it";
    ASSERT_TRUE(HoldOnceThere(pid, "c/KALKULO/BIG.DAT"));
    std::error_code ec;
    const bool partial = fs::file_size(dir / "c/KALKULO/BIG.DAT", ec) < kSize;
    if (partial) {
      EXPECT_EQ(WaitScreen(*s, CopyScreen("C:", "\\KALKULO", {"MKDIR  C:\\KALKULO", "", "COPY   A:\\BIG.DAT"})), "");
    }
    ::kill(pid, SIGCONT);
    ASSERT_EQ(WaitScreen(*s, end), "");
    s->SendKeys({"Enter"});
    ExpectEnded(*s, Installed());
    EXPECT_EQ(fs::file_size(dir / "c/KALKULO/BIG.DAT", ec), kSize);
    if (partial) return;
    ASSERT_LT(round, 5) << "copied whole before the program could be held, in every round";
    StartAfresh(s);
  }
}

// An Esc typed while the copy runs does not close the end box: its
// messages stay to be read until a key is pressed for it.
TEST_F(QzinstallTerminal, KeyTypedDuringTheCopyDoesNotCloseTheEndBox) {
  ManyFiles();
  const std::string lastFile = "c/KALKULO/" + ManyName(kManyFiles);
  std::vector<std::string> last;
  for (int i = kManyFiles - 8; i <= kManyFiles; ++i) last.push_back("COPY   A:\\" + ManyName(i));
  last.insert(last.end(), {std::to_string(kManyFiles) + " Datei(en) kopiert.", ""});
  const Layout end = EndScreen("C:", "\\KALKULO", last);
  // The Esc must be waiting at the terminal while the copy still runs. On a
  // loaded machine the copy may end before the key arrives; such a round
  // shows nothing either way, so it is ended and the copy made again.
  for (int round = 1;; ++round) {
    std::unique_ptr<TmuxSession> s;
    ASSERT_GT(StartTheCopy(s), 1);
    ASSERT_TRUE(SeenAtOnce("c/KALKULO/" + ManyName(1)));
    s->SendKeys({"Escape"});
    std::string tty = s->Tmux({"display-message", "-p", "-t", "t", "#{pane_tty}"});
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The key may also never be seen waiting: when the copy ends first, the
    // end box drops it.
    int waiting = 0;
    bool keyWaiting = false;
    ASSERT_TRUE(test::WaitUntil([&] {
      keyWaiting = ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
      return keyWaiting || dir.Exists(lastFile);
    }));
    ::close(fd);
    if (keyWaiting && !dir.Exists(lastFile)) {
      ASSERT_EQ(WaitScreen(*s, end), "");
      ASSERT_TRUE(WaitIdle(*s)) << "still waiting for its key";
      EXPECT_EQ(WaitScreen(*s, end, 0), "");
      s->SendKeys({"Escape"});
      ExpectEnded(*s, Installed());
      return;
    }
    ASSERT_LT(round, 5) << "the copy ended before the key came in every round";
    // Whether the key closed the end box or not, this round ends here.
    ASSERT_TRUE(test::WaitUntil([&] { return s->Capture().find("EXIT") != std::string::npos || Screen(*s) == end.Rows(); }));
    if (s->Capture().find("EXIT") == std::string::npos) s->SendKeys({"Escape"});
    ASSERT_TRUE(s->WaitFor("EXIT"));
    StartAfresh(s);
  }
}

// The medium's folder is gone when Enter is pressed in the menu: the
// message, written into the path window that closes at once, stays under
// the banner.
TEST_P(QzinstallScreens, MessageOfAMediumThatCannotBeReadStaysUnderTheBanner) {
  SmallMedium();
  auto s = Start({}, {}, dir / "a");
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  fs::remove_all(dir / "a");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, {kBanner, "Fehler 3 : Pfad nicht gefunden."});
  EXPECT_TRUE(fs::is_empty(dir / "c"));
}

// Every file under a host folder, links not followed, with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    files[rel] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : e.is_regular_file() ? ReadAll(e.path()) : "/";
  }
  return files;
}

// Links that lead out of the medium are not read through: a file gets its
// COPY line and error 5, a folder is no subdirectory of the copy; a link
// that stays inside is the file it points to. A copy grants no more read
// access than its source and is writable by its owner.
TEST_F(QzinstallTerminal, LinksOutOfTheMediumAreNotFollowedAndCopiesKeepTheirSourcesPrivacy) {
  dir.Write("outside/shadow", "root:geheim\n");
  dir.Write("outside/X.DAT", "draussen");
  dir.Write("a/QZ.TEX", "Texte\r\n");
  dir.Write("a/GEHEIM.DAT", "nur f\xfcr mich");
  fs::permissions(dir / "a/GEHEIM.DAT", fs::perms::owner_read | fs::perms::owner_write);
  dir.Write("a/OFFEN.DAT", "lesbar");
  fs::permissions(dir / "a/OFFEN.DAT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(dir / "outside/shadow", dir / "a/SHADOW");
  fs::create_directory_symlink("../outside", dir / "a/OUT");
  fs::create_symlink("QZ.TEX", dir / "a/LINK.TEX");
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  const std::string denied = "Fehler 5 : Datei Zugriff abgelehnt.";
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO",
                                     {"MKDIR  C:\\KALKULO", "", "COPY   A:\\GEHEIM.DAT", "COPY   A:\\LINK.TEX",
                                      "COPY   A:\\OFFEN.DAT", "COPY   A:\\QZ.TEX", "COPY   A:\\SHADOW", denied,
                                      "4 Datei(en) kopiert.", "", denied})),
            "");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  EXPECT_FALSE(dir.Exists("c/KALKULO/SHADOW"));
  EXPECT_FALSE(dir.Exists("c/KALKULO/OUT"));
  EXPECT_EQ(dir.Read("c/KALKULO/LINK.TEX"), "Texte\r\n");
  EXPECT_FALSE(fs::is_symlink(dir / "c/KALKULO/LINK.TEX"));
  // The usual mode less the umask, less the read bits the source lacks,
  // with the owner's write bit.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  auto modeOf = [&](const std::string& rel) {
    struct stat st {};
    return ::stat((dir / rel).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(modeOf("c/KALKULO/GEHEIM.DAT"), static_cast<int>((0600 & ~mask) | 0200));
  EXPECT_EQ(modeOf("c/KALKULO/OFFEN.DAT"), static_cast<int>((0660 & ~mask) | 0200));
  EXPECT_EQ(modeOf("c/KALKULO/QZ.TEX"), static_cast<int>((0666 & ~mask) | 0200));
}

// The medium lies inside the target (a subdirectory of the copy is the
// medium's own folder), a target subdirectory is a link into the medium,
// or a target file is a link to another of its files: that subdirectory
// or file is refused, the run goes on, and not a byte of the medium
// changes.
TEST_F(QzinstallTerminal, NothingIsWrittenIntoTheMedium) {
  const std::string refused = "Fehler : Ziel-Pfad liegt im Quellen-Pfad.";
  const struct {
    std::string name, medium, hardDisk;
    std::string link, to;  // a link made in the target beforehand, and where it leads
    std::vector<std::string> output;
    std::string copied, bytes;  // a file the copy made, and its contents
  } cases[] = {
      {"medium inside the target", "x/KALKULO/DATEN", "x", "", "",
       {"COPY   A:\\QZ.TEX", "1 Datei(en) kopiert.", "", refused, refused}, "x/KALKULO/QZ.TEX", "Texte\r\n"},
      {"target subdirectory linked into the medium", "a", "c", "c/KALKULO/DATEN", "a",
       {"COPY   A:\\QZ.TEX", "1 Datei(en) kopiert.", "", refused, refused}, "c/KALKULO/QZ.TEX", "Texte\r\n"},
      {"target file linked to another file of the medium", "a", "c", "c/KALKULO/QZ.TEX", "a/DATEN/QZ.TEX",
       {"COPY   A:\\QZ.TEX", refused, "0 Datei(en) kopiert.", "", "MKDIR  C:\\KALKULO\\DATEN", "",
        "COPY   A:\\DATEN\\QZ.TEX", "1 Datei(en) kopiert.", ""},
       "c/KALKULO/DATEN/QZ.TEX", "nur ein Bericht\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "c");
    dir.MakeDir("c");
    dir.Write(c.medium + "/QZ.TEX", "Texte\r\n");
    dir.Write(c.medium + "/DATEN/QZ.TEX", "nur ein Bericht\r\n");
    if (!c.link.empty()) {
      dir.MakeDir("c/KALKULO");
      fs::create_symlink(dir / c.to, dir / c.link);
    }
    const auto before = Tree(dir / c.medium);
    fs::remove(dir / "tty/after");
    auto s = Start({}, {{"QZ_DRIVE_A", dir / c.medium}, {"QZ_DRIVE_C", dir / c.hardDisk}}, dir / c.medium);
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    s->SendKeys({"Enter"});
    ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
    s->SendKeys({"Enter"});
    EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", c.output)), "");
    s->SendKeys({"Enter"});
    ExpectEnded(*s, Installed("C:\\KALKULO", c.hardDisk + "/KALKULO"));
    EXPECT_EQ(Tree(dir / c.medium), before);
    EXPECT_EQ(dir.Read(c.copied), c.bytes);
  }
}

TEST_P(QzinstallScreens, TargetInsideTheMediumIsRefused) {
  SmallMedium();
  // C: holds the medium's folder: C:\A is A:\ itself.
  auto s = Start({}, {{"QZ_DRIVE_C", dir.Path()}});
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  const struct {
    std::string field, shown, message;
  } tries[] = {
      {"\\A\\DATEN", "\\A\\DATEN", "Fehler : Ziel-Pfad liegt im Quellen-Pfad."},
      {"\\A\\NEU", "\\A\\NEU", "Fehler : Ziel-Pfad liegt im Quellen-Pfad."},
      {"\\A\\", "\\A\\", "Fehler : Quellen-Pfad und Ziel-Pfad sind gleich."},
  };
  for (const auto& t : tries) {
    s->SendKeys({"F1", t.field, "Enter"});
    EXPECT_EQ(WaitScreen(*s, PathScreen("C:", t.shown, {t.message})), "") << t.field;
  }
  s->SendKeys({"Escape"});
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {kBanner});
  EXPECT_FALSE(dir.Exists("a/NEU")) << "nothing made on the medium";
  EXPECT_FALSE(dir.Exists("a/DATEN/QZ.TEX"));
  EXPECT_FALSE(dir.Exists("a/KALKULO.BAT"));
  EXPECT_EQ(dir.Read("a/DATEN/BERICHT.KLK"), "Bericht\r\n");
}

TEST_F(QzinstallTerminal, ExampleMediumInstallsThenPrintsFromTheInstalledFolder) {
  fs::copy(std::string(QZ_SOURCE_DIR) + "/examples/diskette", dir / "a", fs::copy_options::recursive);
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Ende der Installation")) << s->Capture();
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  std::vector<std::string> installed;
  for (const auto& e : fs::recursive_directory_iterator(dir / "c")) {
    if (e.is_regular_file()) installed.push_back(fs::relative(e.path(), dir / "c").string());
  }
  std::sort(installed.begin(), installed.end());
  const std::vector<std::string> want = {"KALKULO.BAT",          "KALKULO/HAUSHALT.KLK",        "KALKULO/KFZ.KLK",
                                         "KALKULO/QZ.EXE",       "KALKULO/QZ.HDF",              "KALKULO/QZ.PDF",
                                         "KALKULO/QZ.TEX",       "KALKULO/VORLAGEN/LAGER.KLK",  "KALKULO/VORLAGEN/REISE.KLK",
                                         "KALKULO/ZEIGTEXT.TEX"};
  EXPECT_EQ(installed, want) << "everything but INSTALL.EXE";
  for (const auto& f : want) {
    if (f == "KALKULO.BAT") continue;
    EXPECT_EQ(dir.Read("c/" + f), dir.Read("a/" + f.substr(8))) << f;
  }
  // Printing from the installed folder, with its printer definition.
  const auto run = test::RunProgram(test::BinPath("qzprint"), {"VORLAGEN\\*"},
                                    {{"QZ_DRIVE_C", dir / "c"}, {"QZ_LPT1", dir / "lpt1.prn"}}, dir / "c/KALKULO");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("C:\\KALKULO\\VORLAGEN\\LAGER.KLK  --> wird gedruckt"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("C:\\KALKULO\\VORLAGEN\\REISE.KLK  --> wird gedruckt"), std::string::npos) << run.out;
  EXPECT_EQ(dir.Read("lpt1.prn").rfind("\x1B@", 0), 0u) << "the installed QZ.PDF's initial sequence";
}

// The package's example medium as the package installs it, without any
// write permission: read-only bind-mounted as A: for root (in a mount
// namespace of the program's own), or without write bits for an ordinary
// user. Every file installs, the subdirectory too.
TEST_F(QzinstallTerminal, ExampleMediumInstallsFromTheReadOnlyInstalledLayout) {
  const std::string build = std::string(QZ_BIN_DIR) + "/..";
  ASSERT_EQ(std::system(("cmake --install " + ShellQuote(build) + " --prefix " + ShellQuote(dir / "prefix") + " >/dev/null").c_str()), 0);
  const std::string medium = dir / "prefix/share/qz/examples/diskette";
  ASSERT_TRUE(fs::is_directory(medium + "/VORLAGEN"));
  if (::geteuid() == 0) {
    if (std::system("unshare -m --propagation private true 2>/dev/null") != 0) {
      GTEST_SKIP() << "root without mount namespaces: no read-only mount can be made";
    }
    // The pane's shell starts in A:; the program runs in the mount over it.
    runPrefix = "unshare -m --propagation private sh -c 'mount --bind " + medium + " " + (dir / "a") +
                " && mount -o remount,ro,bind " + (dir / "a") + " && cd " + (dir / "a") +
                " && touch x 2>/dev/null; test ! -e x && exec \"$0\" \"$@\"' ";
  } else {
    ASSERT_EQ(std::system(("chmod -R a-w " + ShellQuote(medium)).c_str()), 0);
    fs::remove(dir / "a");
    fs::create_symlink(medium, dir / "a");
  }
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  std::vector<std::string> out = {"MKDIR  C:\\KALKULO", ""};
  for (const char* f : {"HAUSHALT.KLK", "KFZ.KLK", "QZ.EXE", "QZ.HDF", "QZ.PDF", "QZ.TEX", "ZEIGTEXT.TEX"}) {
    out.push_back(std::string("COPY   A:\\") + f);
  }
  for (const char* l : {"7 Datei(en) kopiert.", "", "MKDIR  C:\\KALKULO\\VORLAGEN", "", "COPY   A:\\VORLAGEN\\LAGER.KLK",
                        "COPY   A:\\VORLAGEN\\REISE.KLK", "2 Datei(en) kopiert.", ""}) {
    out.emplace_back(l);
  }
  // Twelve rows: the last eleven lines and the cursor's empty row.
  out.erase(out.begin(), out.end() - 11);
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", out)), "");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  for (const char* f : {"HAUSHALT.KLK", "KFZ.KLK", "QZ.EXE", "QZ.HDF", "QZ.PDF", "QZ.TEX", "ZEIGTEXT.TEX",
                        "VORLAGEN/LAGER.KLK", "VORLAGEN/REISE.KLK"}) {
    EXPECT_EQ(dir.Read(std::string("c/KALKULO/") + f), ReadAll(medium + "/" + f)) << f;
  }
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n");
  if (::geteuid() != 0) {
    EXPECT_EQ(std::system(("chmod -R u+w " + ShellQuote(dir / "prefix")).c_str()), 0);
  }
}

// --medium names a medium file, made here by Debian's tools from the small
// medium's files: A: is that file, read in place, whatever QZ_DRIVE_A
// says, and the installer starts on A:\ from any folder.
TEST_F(QzinstallTerminal, MediumFileInstallsLikeTheFolderItWasMadeFrom) {
  if (const std::string tool = test::MissingTool({"mkfs.fat", "mcopy", "bsdtar", "xorriso"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  SmallMedium();
  fs::rename(dir / "a", dir / "src");
  dir.MakeDir("a");  // QZ_DRIVE_A's folder, empty: --medium wins over it
  const std::string src = ShellQuote(dir / "src");
  const struct {
    std::vector<std::string> args;
    std::string make;
  } media[] = {
      {{"--medium=" + (dir / "DISK1.IMG")},
       "mkfs.fat -C " + ShellQuote(dir / "DISK1.IMG") + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -i " +
           ShellQuote(dir / "DISK1.IMG") + " " + src + "/* ::/"},
      {{"--medium=" + (dir / "qz.iso")}, "xorriso -as mkisofs -quiet -R -o " + ShellQuote(dir / "qz.iso") + " " + src + " 2>/dev/null"},
      {{"--medium", "qz.zip"}, "cd " + src + " && bsdtar -a -cf ../qz.zip *"},
  };
  for (const auto& m : media) {
    ASSERT_EQ(std::system(m.make.c_str()), 0) << m.make;
    fs::remove_all(dir / "c");
    dir.MakeDir("c");
    fs::remove(dir / "tty/after");
    auto s = Start(m.args, {}, dir.Path());
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "") << m.args[0];
    s->SendKeys({"Enter"});
    ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "") << m.args[0];
    s->SendKeys({"Enter"});
    EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput())), "") << m.args[0];
    s->SendKeys({"Enter"});
    ExpectEnded(*s, Installed());
    for (const char* f : {"QZ.TEX", "QZ.EXE", "DATEN/BERICHT.KLK"}) {
      EXPECT_EQ(dir.Read(std::string("c/KALKULO/") + f), dir.Read(std::string("src/") + f)) << m.args[0] << " " << f;
    }
    EXPECT_FALSE(dir.Exists("c/KALKULO/INSTALL.EXE"));
    EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n");
  }
  // A file that is no medium ends the program before the screen, with exit code 1.
  dir.Write("kein.img", "kein Abbild");
  const auto run = test::RunProgram(test::BinPath("qzinstall"), {"--medium", "kein.img"}, {}, dir.Path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qzinstall: --medium: Datei \"" + (dir / "kein.img") + "\" ist kein Datentr\u00e4ger\n");
}

// A truncated archive: the file it cuts fails with 100 and leaves no
// partial copy, the others install, and the line that says what is wrong
// with the medium follows on the normal screen once the program has ended.
TEST_F(QzinstallTerminal, DamagedMediumFailsTheFileItCutsAndSaysSo) {
  if (const std::string tool = test::MissingTool({"mkfs.fat", "mcopy", "bsdtar", "xorriso"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  SmallMedium();
  // QZ.EXE last, its data cut in the middle: headers and data of the
  // entries before it take 3,584 bytes.
  ASSERT_EQ(std::system(("cd " + ShellQuote(dir / "a") + " && bsdtar -cf ../qz.tar QZ.TEX DATEN INSTALL.EXE QZ.EXE").c_str()), 0);
  ASSERT_EQ(::truncate((dir / "qz.tar").c_str(), 3584 + 512 + 2000), 0);
  auto s = Start({"--medium=" + (dir / "qz.tar")}, {}, dir.Path());
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  const std::vector<std::string> out = {"MKDIR  C:\\KALKULO", "", "COPY   A:\\QZ.EXE", "Fehler 100 : Unbekannter Fehler",
                                        "COPY   A:\\QZ.TEX", "1 Datei(en) kopiert.", "", "MKDIR  C:\\KALKULO\\DATEN", "",
                                        "COPY   A:\\DATEN\\BERICHT.KLK", "1 Datei(en) kopiert.", ""};
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", {out.begin() + 1, out.end()})), "");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("EXIT 0")) << s->Capture();
  std::string shown;
  for (const std::string& line : test::Lines(s->Capture())) shown += line;
  EXPECT_EQ(shown.rfind(kBanner, 0), 0u) << shown;
  EXPECT_NE(shown.find("Laufwerk A: (" + (dir / "qz.tar") + "): \\QZ.EXE: Archiv besch\u00e4digt"), std::string::npos)
      << shown;
  EXPECT_FALSE(dir.Exists("c/KALKULO/QZ.EXE")) << "no partial copy";
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO/DATEN/BERICHT.KLK"), "Bericht\r\n");
}

// A medium file named as the console is a file: it is copied whole while
// the keys typed during the copy stay the keyboard's, never its bytes;
// NUL.TXT is copied as well.
TEST_F(QzinstallTerminal, ConTxtOnTheMediumIsCopiedAndTheKeysDoNotReachIt) {
  dir.Write("a/CON.TXT", "Konsole\r\n" + test::Content(5, 3000));
  dir.Write("a/NUL.TXT", "Nichts\r\n");
  dir.Write("a/QZ.TEX", "Texte\r\n");
  std::unique_ptr<TmuxSession> s;
  ASSERT_GT(StartTheCopy(s), 1);
  s->SendKeys({"a", "b", "c", "C-d"});  // no key the end box takes
  const std::vector<std::string> out = {"MKDIR  C:\\KALKULO", "", "COPY   A:\\CON.TXT", "COPY   A:\\NUL.TXT",
                                        "COPY   A:\\QZ.TEX", "3 Datei(en) kopiert.", ""};
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", out)), "");
  ASSERT_TRUE(WaitIdle(*s));
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  for (const char* f : {"CON.TXT", "NUL.TXT", "QZ.TEX"}) {
    EXPECT_EQ(dir.Read(std::string("c/KALKULO/") + f), dir.Read(std::string("a/") + f)) << f;
  }
}

// An archive member whose size is -1 (LHA's 64-bit size field all ones)
// is damage of that member: its COPY line and "Fehler 100", its line on
// the normal screen after the end; the rest installs, the batch file too.
TEST_F(QzinstallTerminal, ArchiveMemberOfSizeMinusOneIsDamageOfItsFileAlone) {
  dir.Write("neg.lzh", test::LhaArchive({{"NEG.TXT", "abcdef", -1, -2, true}, {"QZ.TEX", "Texte\r\n"}}));
  auto s = Start({"--medium=" + (dir / "neg.lzh")}, {}, dir.Path());
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendKeys({"Enter"});
  const std::vector<std::string> out = {"MKDIR  C:\\KALKULO", "", "COPY   A:\\NEG.TXT", "Fehler 100 : Unbekannter Fehler",
                                        "COPY   A:\\QZ.TEX", "1 Datei(en) kopiert.", ""};
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", out)), "");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("EXIT 0")) << s->Capture();
  std::string shown;
  for (const std::string& line : test::Lines(s->Capture())) shown += line;
  EXPECT_NE(shown.find("Laufwerk A: (" + (dir / "neg.lzh") + "): \\NEG.TXT: ung\u00fcltige Gr\u00f6\u00dfe im Archiv"),
            std::string::npos)
      << shown;
  EXPECT_FALSE(dir.Exists("c/KALKULO/NEG.TXT"));
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n");
}

// Under a file-size limit (ulimit -f) the file past it is a full disk, as
// DOS said of a full floppy: "Fehler 101", no partial copy, and the copy
// goes on with the next file.
TEST_F(QzinstallTerminal, FileSizeLimitIsAFullDiskForThatFile) {
  dir.Write("a/A.TXT", "a\r\n");
  dir.Write("a/BIG.DAT", test::Content(6, 40000));
  dir.Write("a/Z.TXT", "z\r\n");
  runPrefix = "ulimit -f 16; ";  // 16 KiB
  std::unique_ptr<TmuxSession> s;
  ASSERT_GT(StartTheCopy(s), 1);
  const std::vector<std::string> out = {"MKDIR  C:\\KALKULO", "", "COPY   A:\\A.TXT", "COPY   A:\\BIG.DAT",
                                        "Fehler 101 : Disk ist voll.", "COPY   A:\\Z.TXT", "2 Datei(en) kopiert.", ""};
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", out)), "");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  EXPECT_FALSE(dir.Exists("c/KALKULO/BIG.DAT"));
  EXPECT_EQ(dir.Read("c/KALKULO/Z.TXT"), "z\r\n");
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n");
}

TEST_P(QzinstallScreens, MenuThatCannotBeMadeEndsWithAMessage) {
  auto s = Start({}, {{"QZ_HEAP", "16"}});
  ExpectEnded(*s, {kBanner, "Fehler : Zuwenig Speicher f\u00fcr das Men\u00fc."});
}

// Ctrl-\ as the terminal sends it: a key like any other, never the
// terminal's quit signal (which would end the program).
TEST_F(QzinstallTerminal, CtrlBackslashIsAKeyInTheMenuThePathFieldAndTheEndBox) {
  SmallMedium();
  auto s = Start();
  ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
  s->SendBytes("\x1C");
  ASSERT_TRUE(WaitIdle(*s));
  EXPECT_EQ(WaitScreen(*s, MenuScreen(), 0), "") << "nothing happens in the menu";
  EXPECT_EQ(WaitHighlight(*s, 'C'), "");
  s->SendKeys({"Enter"});
  ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
  s->SendBytes("\x1C");
  EXPECT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO\u221F")), "") << "character 28 typed into the field";
  s->SendKeys({"BSpace", "Enter"});
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput())), "");
  s->SendBytes("\x1C");
  ASSERT_TRUE(WaitIdle(*s));
  EXPECT_EQ(WaitScreen(*s, EndScreen("C:", "\\KALKULO", SmallMediumOutput()), 0), "") << "the end box stays";
  s->SendKeys({"Enter"});
  ExpectEnded(*s, Installed());
  EXPECT_EQ(dir.Read("c/KALKULO/QZ.TEX"), "Texte\r\n");
}

// Whatever signal ends the program, the screen's rows down to the cursor
// stay on the normal screen, as at the program's own end.
TEST_F(QzinstallTerminal, EveryEndingSignalLeavesTheRowsOfTheScreen) {
  SmallMedium();
  const struct {
    int sig;  // SIGINT: the break key typed
    bool inField;
  } cases[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},  {SIGQUIT, false}, {SIGUSR1, false},
               {SIGABRT, false}, {SIGALRM, false}, {SIGSEGV, false}, {SIGHUP, true},   {SIGUSR2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.inField ? " in the path field" : " in the menu"));
    fs::remove(dir / "tty/after");
    auto s = Start();
    ASSERT_EQ(WaitScreen(*s, MenuScreen()), "");
    // The menu keeps its hidden cursor on the highlighted item (row 9);
    // in the path field it shows after the path (row 3).
    std::vector<std::string> want = RowsDownTo(MenuScreen().Rows(), 9);
    if (c.inField) {
      s->SendKeys({"Enter"});
      ASSERT_EQ(WaitScreen(*s, PathScreen("C:", "\\KALKULO")), "");
      ASSERT_EQ(Cursor(*s), "23,3 shown");
      want = RowsDownTo(PathScreen("C:", "\\KALKULO").Rows(), 3);
    }
    ASSERT_TRUE(WaitIdle(*s));
    if (c.sig == SIGINT) {
      s->SendKeys({"C-c"});
    } else {
      const int pid = ProgramPid(*s);
      ASSERT_GT(pid, 1);
      ASSERT_EQ(::kill(pid, c.sig), 0);
    }
    ASSERT_TRUE(s->WaitFor("EXIT " + std::to_string(128 + c.sig))) << s->Capture();
    // Then the shell's own line about the signal, if any, and no other row.
    const auto got = LinesAboveExit(*s);
    ASSERT_GE(got.size(), want.size()) << s->Capture();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    if (got.size() > want.size()) {
      EXPECT_EQ(got[want.size()].find("\u2551"), std::string::npos) << "a row below the cursor: " << got[want.size()];
    }
    ExpectTerminalRestored(*s);
  }
}

// An ending signal while a file is half copied: the half file is deleted
// before the program ends, the files copied before stay whole, and the
// terminal is left as it was found with the screen's rows.
class QzinstallSignalDuringTheCopy : public QzinstallTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(QzinstallSignalDuringTheCopy, DeletesTheHalfCopiedFile) {
  const int sig = GetParam();
  constexpr int kFiles = 12;  // enough that the copy cannot end before it is held, also with big blocks
  constexpr std::intmax_t kSize = 48 << 20;
  auto name = [](int i) { return "BIG" + std::to_string(i) + ".DAT"; };
  for (int i = 1; i <= kFiles; ++i) {
    dir.Write("a/" + name(i), "");
    fs::resize_file(dir / ("a/" + name(i)), kSize);  // sparse: quick to read, nothing on the disk
  }
  auto size = [&](int i) -> std::intmax_t {
    std::error_code ec;
    const auto z = fs::file_size(dir / ("c/KALKULO/" + name(i)), ec);
    return ec ? -1 : static_cast<std::intmax_t>(z);
  };
  auto sizes = [&] {
    std::vector<std::intmax_t> all;
    for (int i = 1; i <= kFiles; ++i) all.push_back(size(i));
    return all;
  };
  std::unique_ptr<TmuxSession> s;
  const int pid = StartTheCopy(s);
  ASSERT_GT(pid, 1) << "no process id of the installer: no signal may go to it";
  // Held while a file is half copied: stopped as soon as the copy moves,
  // and let go on when the hold fell between two files.
  int half = 0;
  bool ended = false;
  std::vector<std::intmax_t> last = sizes();
  while (half == 0 && !ended) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kWaitMs);
    std::vector<std::intmax_t> now;
    while ((now = sizes()) == last && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_NE(now, last) << "the copy does not move";
    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(test::WaitUntil([&] { return ProcessState(pid) == 'T'; }));
    last = sizes();
    ended = true;
    for (int i = 1; i <= kFiles; ++i) {
      if (last[static_cast<std::size_t>(i - 1)] >= 0 && last[static_cast<std::size_t>(i - 1)] < kSize) half = i;
      if (last[static_cast<std::size_t>(i - 1)] != kSize) ended = false;
    }
    if (half == 0) ::kill(pid, SIGCONT);
  }
  ASSERT_GT(half, 0) << "the copy ran to its end before it could be held in a file";
  ASSERT_EQ(::kill(pid, sig), 0);
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_TRUE(s->WaitFor("EXIT ")) << s->Capture();
  EXPECT_NE(s->Capture().find("EXIT " + std::to_string(128 + sig)), std::string::npos) << s->Capture();
  // The held file deleted (or finished before the end); the others whole.
  for (int i = 1; i <= kFiles; ++i) {
    if (size(i) >= 0) {
      EXPECT_EQ(size(i), kSize) << name(i) << " left half copied";
    }
  }
  ExpectTerminalRestored(*s);
  // The rows as last shown, down to the cursor (in the path field or in
  // the output below it): the frame and the path.
  const auto rows = LinesAboveExit(*s);
  const auto want = PathScreen("C:", "\\KALKULO").Rows();
  ASSERT_GE(rows.size(), 3u) << s->Capture();
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), std::vector<std::string>(want.begin(), want.begin() + 3));
}

// Every signal that can be caught and whose default action ends the
// program; the break key (SIGINT) only stops the copy between files, and
// SIGXFSZ is ignored: a write past the file-size limit is a full disk.
INSTANTIATE_TEST_SUITE_P(EndingSignals, QzinstallSignalDuringTheCopy,
                         ::testing::Values(SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                                           SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                                           SIGPWR, SIGSYS, SIGHUP, SIGRTMIN, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& p) { return "Signal" + std::to_string(p.param); });

}  // namespace
}  // namespace qz
