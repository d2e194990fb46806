// The console on a real terminal: a small full-screen program run in
// tmux, driven with keys and signals, its screen read back with glyphs
// and colours, and the terminal checked after it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"

namespace qz {
namespace {

using test::TmuxSession;

// The parameters of the SGR sequence at `start` (just after its ESC [).
void AddParams(const std::string& styled, std::size_t start, std::set<int>& params) {
  int v = 0;
  for (std::size_t i = start; i < styled.size(); ++i) {
    const char c = styled[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
    } else {
      params.insert(v);
      v = 0;
      if (c != ';') return;
    }
  }
}

// The SGR parameters of the escape sequences right before `text` in a
// styled capture, or of all of them when `text` is empty.
std::set<int> SgrParams(const std::string& styled, const std::string& text) {
  std::set<int> params;
  if (text.empty()) {
    for (std::size_t i = styled.find("\x1B["); i != std::string::npos; i = styled.find("\x1B[", i + 1)) {
      AddParams(styled, i + 2, params);
    }
    return params;
  }
  std::size_t i = styled.find(text);
  while (i != std::string::npos && i > 0 && styled[i - 1] == 'm') {
    const std::size_t start = styled.rfind("\x1B[", i - 1);
    if (start == std::string::npos) break;
    AddParams(styled, start + 2, params);
    i = start;
  }
  return params;
}

class ConsoleTerminal : public ::testing::Test {
 protected:
  // Runs the probe from a shell that keeps the terminal's mode before and
  // after it and reports its exit status, then stays so the pane can be
  // inspected; the files of the terminal mode are renamed into place once
  // written whole.
  // With `jobs` the shell runs it as a job of its own, as an interactive
  // shell does: then Ctrl-Z stops it, and a line typed brings it back.
  // Call it with ASSERT_NO_FATAL_FAILURE: a probe that does not start ends
  // the test.
  void Start(const std::string& args = "", const test::Env& env = {}, bool jobs = false) {
    const std::string run = runPrefix + std::string(QZ_PROBE) + " " + args + " " + dir / "pid";
    const std::string resume =
        jobs ? "while [ $st = 148 ]; do echo STOPPED; " + test::WriteWhole("stty -g", dir / "stopped") +
                   "; read x; fg; st=$?; done; "
             : "";
    const std::string script = std::string(jobs ? "set -m; " : "") + "trap true INT; " +
                               test::WriteWhole("stty -g", dir / "before") + "; " + run + "; st=$?; " + resume +
                               "echo EXIT $st; " + test::WriteWhole("stty -g", dir / "after") + "; exec sleep 600";
    s = std::make_unique<TmuxSession>(std::vector<std::string>{"/bin/bash", "-c", script}, env, dir.Path());
    ASSERT_TRUE(s->WaitFor("PROBE - Konsole")) << s->Capture();
  }
  // Sends a signal to the probe, whose id it wrote before drawing.
  void Signal(int sig) {
    ASSERT_TRUE(dir.WaitFor("pid"));
    int pid = -1;
    std::ifstream(dir / "pid") >> pid;
    ASSERT_GT(pid, 1) << "no process id of the probe";
    ASSERT_EQ(::kill(pid, sig), 0);
  }
  std::string Flags() {
    std::string f = s->Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag} #{mouse_any_flag}"});
    while (!f.empty() && f.back() == '\n') f.pop_back();
    return f;
  }
  // The program has ended with `status` and left the terminal as it was.
  void ExpectRestored(const std::string& status) {
    ASSERT_TRUE(s->WaitFor("EXIT " + status)) << s->Capture();
    EXPECT_EQ(Flags(), "0 1 0");  // main screen, cursor shown, no mouse reports
    ASSERT_TRUE(dir.WaitFor("after"));
    EXPECT_EQ(dir.Read("before"), dir.Read("after"));  // the terminal mode as it was
    EXPECT_FALSE(dir.Read("before").empty());
  }
  test::TempDir dir;
  std::unique_ptr<TmuxSession> s;
  // Put in front of the probe's command line (settings for it alone).
  std::string runPrefix;
};

TEST_F(ConsoleTerminal, GlyphsColoursAndKeys) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto lines = test::Lines(s->Capture());
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[4], "         ╔═════════════════════════════╗");
  EXPECT_EQ(lines[6], "         ║ Grüße äöü ►▲                ║");
  EXPECT_EQ(lines[10], "Umgekehrt");
  const std::string styled = s->CaptureStyled();
  EXPECT_NE(styled.find("\x1B[93m\x1B[44m╔═"), std::string::npos) << styled;  // yellow on blue
  EXPECT_NE(styled.find("\x1B[30m\x1B[41mUmgekehrt"), std::string::npos) << styled;  // the colour "reverse"

  struct Case {
    std::vector<std::string> keys;
    const char* shown;
  };
  const Case cases[] = {
      {{"Up"}, "Taste 2 72"},     {{"Down"}, "Taste 2 80"},   {{"Left"}, "Taste 2 75"},
      {{"Right"}, "Taste 2 77"},  {{"Home"}, "Taste 2 71"},   {{"End"}, "Taste 2 79"},
      {{"PPage"}, "Taste 2 73"},  {{"NPage"}, "Taste 2 81"},  {{"IC"}, "Taste 2 82"},
      {{"DC"}, "Taste 2 83"},     {{"F1"}, "Taste 2 59"},     {{"F5"}, "Taste 2 63"},
      {{"F10"}, "Taste 2 68"},    {{"BTab"}, "Taste 2 15"},   {{"C-Left"}, "Taste 2 115"},
      {{"C-Right"}, "Taste 2 116"}, {{"C-Home"}, "Taste 2 119"}, {{"C-End"}, "Taste 2 117"},
      {{"Tab"}, "Taste 1 9"},     {{"BSpace"}, "Taste 1 8"},  {{"Enter"}, "Taste 1 13"},
      {{"a"}, "Taste 1 97"},      {{"-l", "ä"}, "Taste 1 132"}, {{"M-x"}, "Taste 2 45"},
  };
  for (const auto& c : cases) {
    s->SendKeys(c.keys);
    EXPECT_TRUE(s->WaitFor(c.shown)) << c.keys.back() << "\n" << s->Capture();
  }
  // A left click as the terminal reports it (SGR form) is Enter.
  s->SendKeys({"a"});
  ASSERT_TRUE(s->WaitFor("Taste 1 97"));
  s->SendBytes("\x1B[<0;20;10M\x1B[<0;20;10m");
  EXPECT_TRUE(s->WaitFor("Taste 1 13")) << s->Capture();
  // Alt-Shift-P and a key typed in the same moment: both keys.
  s->SendBytes("\x1BPb");
  EXPECT_TRUE(s->WaitFor("Taste 1 98")) << s->Capture();

  s->SendKeys({"Escape"});
  ExpectRestored("0");
  const auto after = test::Lines(s->Capture());
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "PROBE beendet");  // the screen's rows down to the cursor stay
  EXPECT_EQ(after[1], "EXIT 0");
}

TEST_F(ConsoleTerminal, SigtermRestoresTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Signal(SIGTERM));
  ExpectRestored("143");
}

TEST_F(ConsoleTerminal, EndlessOutputShowsAndSigtermStillEndsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  s->SendKeys({"w"});
  ASSERT_TRUE(s->WaitFor("Zeile 1")) << s->Capture();
  ASSERT_NO_FATAL_FAILURE(Signal(SIGTERM));
  ExpectRestored("143");
}

TEST_F(ConsoleTerminal, RunErrorReportStaysOnTheTerminalOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  s->SendKeys({"e"});
  ExpectRestored("2");
  const std::string screen = s->Capture();
  const std::string report = "Laufzeitfehler 2: Datei nicht gefunden in Datei C:\\FEHLT.TXT";
  const auto at = screen.find(report);
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.find(report, at + 1), std::string::npos) << screen;
  EXPECT_NE(screen.find("PROBE - Konsole V 1.0"), std::string::npos) << screen;  // the screen's rows above it
}

TEST_F(ConsoleTerminal, SighupRestoresTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Signal(SIGHUP));
  ExpectRestored("129");
}

TEST_F(ConsoleTerminal, BreakKeyEndsWith130UnlessAHandlerIsInstalled) {
  ASSERT_NO_FATAL_FAILURE(Start());
  s->SendKeys({"b"});
  ASSERT_TRUE(s->WaitFor("Break-Handler an"));
  s->SendKeys({"C-c"});
  EXPECT_TRUE(s->WaitFor("Break!")) << s->Capture();
  s->SendKeys({"Escape"});
  ExpectRestored("0");

  std::filesystem::remove(dir / "after");
  ASSERT_NO_FATAL_FAILURE(Start());
  s->SendKeys({"C-c"});
  ExpectRestored("130");
}

TEST_F(ConsoleTerminal, SuspendRestoresAndResumeRedraws) {
  ASSERT_NO_FATAL_FAILURE(Start("", {}, true));
  s->SendKeys({"C-z"});
  ASSERT_TRUE(s->WaitFor("STOPPED")) << s->Capture();
  EXPECT_EQ(Flags(), "0 1 0");
  ASSERT_TRUE(dir.WaitFor("stopped"));
  EXPECT_EQ(dir.Read("before"), dir.Read("stopped"));  // suspended with the terminal as it was
  s->SendKeys({"Enter"});
  EXPECT_TRUE(s->WaitFor("Grüße")) << s->Capture();
  EXPECT_TRUE(Flags().starts_with("1"));
  s->SendKeys({"Up"});
  EXPECT_TRUE(s->WaitFor("Taste 2 72")) << s->Capture();
  s->SendKeys({"Escape"});
  ExpectRestored("0");
}

TEST_F(ConsoleTerminal, SmallTerminalShowsOneLineAndTheScreenAgainOnceLargeEnough) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string frameRow = "         ║ Grüße äöü ►▲                ║";
  const std::string tooSmall = "Terminal zu klein: mindestens 80 x 25 Zeichen nötig (jetzt ";
  for (const auto& [cols, rows] : {std::pair{"70", "20"}, std::pair{"80", "23"}, std::pair{"79", "25"}}) {
    SCOPED_TRACE(std::string(cols) + " x " + rows);
    s->Tmux({"resize-window", "-t", "t", "-x", cols, "-y", rows});
    const std::string line = tooSmall + cols + " x " + rows + ")";
    ASSERT_TRUE(s->WaitFor(line)) << s->Capture();
    auto lines = test::Lines(s->Capture());
    lines.resize(static_cast<std::size_t>(std::stoi(rows)));
    EXPECT_EQ(lines[0], line);
    for (std::size_t r = 1; r < lines.size(); ++r) EXPECT_EQ(lines[r], "") << "row " << r + 1;
    // The program goes on meanwhile: a key typed now is taken.
    s->SendKeys({cols == std::string("70") ? "Up" : "Down"});
  }
  s->Tmux({"resize-window", "-t", "t", "-x", "100", "-y", "30"});
  ASSERT_TRUE(test::WaitUntil([&] { return test::Lines(s->Capture()).size() == 30; })) << s->Capture();
  ASSERT_TRUE(s->WaitFor("Taste 2 80")) << s->Capture();
  auto lines = test::Lines(s->Capture());
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[6], frameRow);  // the 80 x 25 screen from the top-left cell
  for (std::size_t r = 25; r < 30; ++r) EXPECT_EQ(lines[r], "") << "row " << r + 1;
  s->Tmux({"resize-window", "-t", "t", "-x", "80", "-y", "25"});
  ASSERT_TRUE(test::WaitUntil([&] { return test::Lines(s->Capture()).size() == 25; })) << s->Capture();
  s->SendKeys({"Up"});
  ASSERT_TRUE(s->WaitFor("Taste 2 72")) << s->Capture();
  EXPECT_EQ(test::Lines(s->Capture())[6], frameRow);
  s->SendKeys({"Escape"});
  ExpectRestored("0");
}

// 80 x 24: rows 1-24 of the screen while row 25 is blank; the line of a
// small terminal while row 25 holds something, and the screen again once
// it is blank.
TEST_F(ConsoleTerminal, OneRowShortShowsTheScreenWhileItsLastRowIsBlank) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string frameRow = "         ║ Grüße äöü ►▲                ║";
  const std::string line = "Terminal zu klein: mindestens 80 x 25 Zeichen nötig (jetzt 80 x 24)";
  s->Tmux({"resize-window", "-t", "t", "-x", "80", "-y", "24"});
  s->SendKeys({"Down"});
  ASSERT_TRUE(s->WaitFor("Taste 2 80")) << s->Capture();
  auto lines = test::Lines(s->Capture());
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "PROBE - Konsole V 1.0");
  EXPECT_EQ(lines[6], frameRow);
  s->SendKeys({"u"});
  ASSERT_TRUE(s->WaitFor(line)) << s->Capture();
  lines = test::Lines(s->Capture());
  lines.resize(24);
  for (std::size_t r = 1; r < lines.size(); ++r) EXPECT_EQ(lines[r], "") << "row " << r + 1;
  s->SendKeys({"U"});
  ASSERT_TRUE(s->WaitFor("Taste 1 85")) << s->Capture();
  EXPECT_EQ(test::Lines(s->Capture())[6], frameRow);
  s->SendKeys({"Escape"});
  ExpectRestored("0");
}

// What a command prints on its standard output.
std::string Output(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
  const auto r = test::RunProgram(program, args, {}, "/", {{"", input}});
  EXPECT_EQ(r.exitCode, 0) << program << ": " << r.err;
  return r.out;
}

// The bytes the terminal receives for the probe's screen (umlauts and ß
// in a double frame) in the character set of each locale: UTF-8,
// ISO-8859-1 and -15 (made with localedef into a folder of the test's)
// and C (ASCII). The umlauts as iconv converts them; in the 8-bit sets
// and in ASCII the frame in the terminal's line-drawing set, as tmux's
// terminfo entry (screen) names it; the arrows, which the 8-bit sets
// lack, and in ASCII the umlauts as one look-alike letter each. A typed
// ä is read in the same set.
TEST_F(ConsoleTerminal, ScreenAndKeysInTheLocalesCharacterSet) {
  const std::string smacs = Output("/usr/bin/tput", {"-T", "screen", "smacs"});
  const std::string rmacs = Output("/usr/bin/tput", {"-T", "screen", "rmacs"});
  const std::string acsc = Output("/usr/bin/tput", {"-T", "screen", "acsc"});
  ASSERT_FALSE(smacs.empty() || rmacs.empty() || acsc.empty());
  auto acs = [&](char name) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
      if (acsc[i] == name) return acsc[i + 1];
    return '?';
  };
  const std::string lineFrameTop = smacs + acs('l') + std::string(29, acs('q')) + acs('k');
  const std::string german = "Grüße äöü";
  std::string doubleLine;
  for (int i = 0; i < 29; ++i) doubleLine += "═";
  struct Case {
    std::string locale;
    std::string charmap;  // "": no locale to make
    std::string text;     // the frame's text row as the terminal gets it
    std::string top;      // the frame's top row
    std::string umlaut;   // ä as the terminal types it
  };
  const std::vector<Case> cases = {
      {"C.UTF-8", "", german + " ►▲", "╔" + doubleLine + "╗", "ä"},
      {"de_DE.ISO-8859-1", "ISO-8859-1", Output("/usr/bin/iconv", {"-t", "ISO-8859-1"}, german) + " >^", lineFrameTop,
       "\xE4"},
      {"de_DE.ISO-8859-15", "ISO-8859-15", Output("/usr/bin/iconv", {"-t", "ISO-8859-15"}, german) + " >^",
       lineFrameTop, "\xE4"},
      {"C", "", "Gruse aou >^", lineFrameTop, "ä"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    std::string locpath;
    if (!c.charmap.empty()) {
      std::string why;
      const auto made = test::MakeGermanLocale(dir, c.charmap, why);
      if (!made) {
        skipped += why + " ";
        continue;
      }
      locpath = *made;
    }
    std::filesystem::remove(dir / "after");
    std::filesystem::remove(dir / "pid");
    runPrefix = (locpath.empty() ? "" : "LOCPATH=" + test::ShellQuote(locpath) + " ") + "LC_ALL=" + c.locale + " ";
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string log = dir / (c.locale + ".log");
    s->Tmux({"pipe-pane", "-O", "-t", "t", "cat >> " + test::ShellQuote(log)});
    // A resize draws the whole screen again, into the log.
    s->Tmux({"resize-window", "-t", "t", "-x", "80", "-y", "26"});
    std::string sent;
    EXPECT_TRUE(test::WaitUntil([&] {
      sent = dir.Read(c.locale + ".log");
      return sent.find(c.top) != std::string::npos && sent.find(c.text) != std::string::npos;
    })) << sent;
    s->SendBytes(c.umlaut);
    EXPECT_TRUE(s->WaitFor("Taste 1 132")) << s->Capture();
    s->SendKeys({"Escape"});
    ExpectRestored("0");
    sent = dir.Read(c.locale + ".log");
    // The terminal is left outside its line-drawing set.
    if (c.top == lineFrameTop) {
      EXPECT_GT(sent.rfind(rmacs), sent.rfind(smacs));
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(ConsoleTerminal, MouseReportingOnlyWithTheMouseSetting) {
  // Every motion reported, in the SGR form; or no reports at all.
  const std::string modes = "#{mouse_any_flag} #{mouse_sgr_flag}";
  for (const auto& [value, want] : {std::pair{"", "1 1\n"}, std::pair{"1", "1 1\n"}, std::pair{"0", "0 0\n"}}) {
    SCOPED_TRACE(std::string("QZ_MOUSE=") + value);
    std::filesystem::remove(dir / "after");
    std::filesystem::remove(dir / "pid");
    test::Env env;
    if (*value != '\0') env.emplace("QZ_MOUSE", value);
    ASSERT_NO_FATAL_FAILURE(Start("", env));
    EXPECT_EQ(s->Tmux({"display-message", "-p", "-t", "t", modes}), want);
    s->SendKeys({"Escape"});
    ExpectRestored("0");
  }
}

TEST_F(ConsoleTerminal, NoColourIsTheMonochromeCard) {
  ASSERT_NO_FATAL_FAILURE(Start("", {{"NO_COLOR", "1"}}));
  const std::string styled = s->CaptureStyled();
  for (int p : SgrParams(styled, "")) {
    EXPECT_FALSE((p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97)) << "colour " << p;
  }
  EXPECT_TRUE(SgrParams(styled, "╔═").count(1)) << styled;  // the frame in high intensity
  EXPECT_TRUE(SgrParams(styled, "Umgekehrt").count(7)) << styled;  // reverse
  s->SendKeys({"Escape"});
  ExpectRestored("0");
}

// The cursor shape the program asked the terminal for last (DECSCUSR
// number, ESC [ n SP q) in what it sent, -1 when none.
int LastCursorShape(const std::string& sent) {
  const std::size_t q = sent.rfind(" q");
  if (q == std::string::npos || q < 3 || sent.compare(q - 3, 2, "\x1B[") != 0) return -1;
  return sent[q - 1] - '0';
}

TEST_F(ConsoleTerminal, LineEditorWithTheKeysAndCursorShapesOfTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Everything the program sends to the terminal goes into a log too.
  const std::string log = dir / "sent.log";
  s->Tmux({"pipe-pane", "-O", "-t", "t", "cat >> '" + log + "'"});
  auto state = [&] {
    const auto lines = test::Lines(s->Capture());
    const std::string row = lines.size() >= 16 ? lines[15] : "";
    std::string cur = s->Tmux({"display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
    while (!cur.empty() && cur.back() == '\n') cur.pop_back();
    return row + "|" + cur + "|" + std::to_string(LastCursorShape(dir.Exists("sent.log") ? dir.Read("sent.log") : ""));
  };
  auto waitState = [&](const std::string& want) {
    std::string got;
    test::WaitUntil([&] { return (got = state()) == want; });
    return got;
  };
  // Keys as tmux sends them, the field's row, the cursor (column, row, shown) and its shape:
  // 3 underline in overwrite mode, 1 block in insert mode.
  struct Step {
    std::vector<std::string> keys;
    std::string want;
  };
  const std::vector<Step> steps = {
      {{"f"}, "Feld:  eins zwei  drei|7 15 1|3"},
      {{"C-Right"}, "Feld:  eins zwei  drei|12 15 1|3"},
      {{"C-Right"}, "Feld:  eins zwei  drei|18 15 1|3"},
      {{"C-Left"}, "Feld:  eins zwei  drei|12 15 1|3"},
      {{"End"}, "Feld:  eins zwei  drei|22 15 1|3"},
      {{"Home"}, "Feld:  eins zwei  drei|7 15 1|3"},
      {{"Tab"}, "Feld:  eins zwei  drei|15 15 1|3"},
      {{"BTab"}, "Feld:  eins zwei  drei|7 15 1|3"},
      {{"DC"}, "Feld:  ins zwei  drei|7 15 1|3"},
      {{"IC"}, "Feld:  ins zwei  drei|7 15 1|1"},
      {{"E"}, "Feld:  Eins zwei  drei|8 15 1|1"},
      {{"F4"}, "Feld:  Ei|8 15 1|1"},  // the character at the cursor stays
      {{"BSpace"}, "Feld:  i|7 15 1|1"},
      {{"-l", "abc"}, "Feld:  abci|10 15 1|1"},
      {{"Left"}, "Feld:  abci|9 15 1|1"},
      {{"F3"}, "Feld:  ci|7 15 1|1"},
      {{"F1"}, "Feld:|7 15 1|1"},
      {{"-l", "neu"}, "Feld:  neu|10 15 1|1"},
      {{"IC"}, "Feld:  neu|10 15 1|3"},
      {{"-l", "e"}, "Feld:  neue|11 15 1|3"},
      {{"Left"}, "Feld:  neue|10 15 1|3"},
  };
  for (const Step& st : steps) {
    s->SendKeys(st.keys);
    EXPECT_EQ(waitState(st.want), st.want) << "keys " << st.keys.back();
  }
  // Enter accepts; the cursor has the probe's block shape again.
  s->SendKeys({"Enter"});
  EXPECT_TRUE(s->WaitFor("Ergebnis [neue] 1 4")) << s->Capture();
  EXPECT_EQ(waitState("Feld:  neue|23 16 1|1"), "Feld:  neue|23 16 1|1");  // after the result line
  // With the cursor hidden before the edit it is hidden again after it;
  // the next edit starts where the last one ended; Esc returns the text.
  s->SendKeys({"h"});
  s->SendKeys({"f"});
  EXPECT_EQ(waitState("Feld:  neue|10 15 1|3"), "Feld:  neue|10 15 1|3");
  s->SendKeys({"-l", "X"});
  s->SendKeys({"Escape"});
  EXPECT_TRUE(s->WaitFor("Ergebnis [neuX] 2 5")) << s->Capture();
  std::string flag;
  test::WaitUntil([&] { return (flag = s->Tmux({"display-message", "-p", "-t", "t", "#{cursor_flag}"})) == "0\n"; });
  EXPECT_EQ(flag, "0\n");
  s->SendKeys({"Escape"});
  ExpectRestored("0");
}

TEST_F(ConsoleTerminal, WithoutATerminalOneGermanLineAndExitOne) {
  const auto r = test::RunProgram("/usr/bin/setsid", {"-w", QZ_PROBE}, {}, dir.Path());
  EXPECT_EQ(r.exitCode, 1);
  const auto lines = test::Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].find("Terminal"), std::string::npos);
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace qz
