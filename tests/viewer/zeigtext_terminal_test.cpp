// zeigtext as a user runs it: in tmux, on files of a temporary drive C:,
// driven with keys and mouse reports, the whole screen compared after
// each step, and the terminal checked after the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crafted_archives.h"
#include "test_support.h"
#include "gnu_screen_session.h"
#include "terminal_fixture.h"
#include "tmux_session.h"

namespace qz {
namespace {

using test::TmuxSession;

const std::string kBannerText = "ZEIGTEXT  Version 1.0  -  Textdateien am Bildschirm lesen";
const std::string kStatus =
    "   \u2191/\u2193-Scrollen     PgUp/PgDn-Bl\u00e4ttern     Home/End-Springen     Esc/<\u2500\u2518-Ende";

std::string Centred(const std::string& s) { return std::string((80 - s.size()) / 2, ' ') + s; }

// "Zeile 1" .. "Zeile n", CR LF.
std::string Numbered(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "Zeile " + std::to_string(i) + "\r\n";
  return out;
}

// The whole screen showing `lines` of the file in its window.
std::vector<std::string> TextScreen(std::vector<std::string> lines) {
  lines.insert(lines.begin(), Centred(kBannerText));
  lines.resize(23);
  lines.push_back(kStatus);
  lines.push_back("");
  return lines;
}

// The whole screen showing lines first..last of Numbered.
std::vector<std::string> Page(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back("Zeile " + std::to_string(i));
  return TextScreen(lines);
}

using test::ShellQuote;

// One cell's look in a styled capture.
struct Look {
  int fg = -1;  // SGR colour 0..15, -1 the terminal's default
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};

// The look of each character of each row of a capture taken with -e (a
// style set in one row holds on into the next).
std::vector<std::vector<Look>> Looks(const std::string& styled) {
  std::vector<std::vector<Look>> rows(1);
  Look now;
  for (std::size_t i = 0; i < styled.size();) {
    if (styled[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (styled.compare(i, 2, "\x1B[") == 0) {
      const std::size_t end = styled.find('m', i);
      std::vector<int> params;
      int v = 0;
      for (std::size_t k = i + 2; k <= end; ++k) {
        if (styled[k] >= '0' && styled[k] <= '9') {
          v = v * 10 + (styled[k] - '0');
        } else {
          params.push_back(v);
          v = 0;
        }
      }
      for (int p : params) {
        if (p == 0) now = Look{};
        if (p == 1) now.bold = true;
        if (p == 7) now.reverse = true;
        if (p >= 30 && p <= 37) now.fg = p - 30;
        if (p >= 90 && p <= 97) now.fg = p - 90 + 8;
        if (p == 39) now.fg = -1;
        if (p >= 40 && p <= 47) now.bg = p - 40;
        if (p == 49) now.bg = -1;
      }
      i = end + 1;
      continue;
    }
    rows.back().push_back(now);
    const unsigned char c = static_cast<unsigned char>(styled[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;  // one UTF-8 glyph
  }
  return rows;
}

class ZeigtextTerminal : public ::testing::Test {
 protected:
  // Runs zeigtext with `args` in the drive folder from a shell that keeps
  // the terminal's mode before and after and reports the exit status. The
  // modes are renamed into place, so that they are never read half written.
  std::unique_ptr<TmuxSession> Start(const std::vector<std::string>& args, test::Env env = {},
                                     const std::string& cwd = "") {
    std::string run = test::BinPath("zeigtext");
    for (const auto& a : args) run += " " + ShellQuote(a);
    // tmux gives the pane a TERM of its own: another one is the program's.
    if (const auto term = env.find("TERM"); term != env.end()) {
      run = "TERM=" + ShellQuote(term->second) + " " + run;
      env.erase(term);
    }
    std::filesystem::remove(dir / "after");
    const std::string script = test::RunKeepingTerminalMode(run, dir / "before", dir / "after");
    env.emplace("QZ_DRIVE_C", dir.Path());
    return std::make_unique<TmuxSession>(std::vector<std::string>{"/bin/bash", "-c", script}, env,
                                         cwd.empty() ? dir.Path() : cwd, 80, termRows);
  }
  static std::vector<std::string> Screen(TmuxSession& s) { return test::ScreenRows(s); }
  static std::string WaitScreen(TmuxSession& s, const std::vector<std::string>& want, int timeoutMs = test::kWaitMs) {
    return test::WaitScreen(s, want, timeoutMs);
  }
  // The program has ended with exit code 0 and left the terminal as it
  // was, with `lines` (the banner first) on the normal screen.
  void ExpectEnded(TmuxSession& s, std::vector<std::string> lines) {
    lines.insert(lines.begin(), kBannerText);
    lines.push_back("EXIT 0");
    ASSERT_TRUE(s.WaitFor("EXIT")) << s.Capture();
    std::vector<std::string> want = lines;
    want.resize(25);
    EXPECT_EQ(WaitScreen(s, want), "");
    std::string flags = s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag} #{mouse_any_flag}"});
    EXPECT_EQ(flags, "0 1 0\n");  // main screen, cursor shown, no mouse reports
    ASSERT_TRUE(dir.WaitFor("after"));
    EXPECT_EQ(dir.Read("before"), dir.Read("after"));  // the terminal mode as it was
  }
  test::TempDir dir;
  // The terminal's rows: 25, or 24 (the default of most terminals), where
  // every screen shows its rows 1-24, as its row 25 is blank.
  int termRows = 25;
};

// The screens at 80 x 25 and at 80 x 24 alike.
class ZeigtextScreens : public ZeigtextTerminal, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { termRows = GetParam(); }
};
std::string RowsName(const ::testing::TestParamInfo<int>& p) { return "Rows" + std::to_string(p.param); }
INSTANTIATE_TEST_SUITE_P(TerminalRows, ZeigtextScreens, ::testing::Values(25, 24), RowsName);

TEST_P(ZeigtextScreens, DefaultFileScrollsByLineAndPageAndEndsWithEsc) {
  dir.Write("ZEIGTEXT.TEX", Numbered(40));
  auto s = Start({});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  // While it runs: the alternate screen, the cursor hidden, mouse reports on.
  EXPECT_EQ(s->Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag} #{mouse_any_flag}"}), "1 0 1\n");
  struct Step {
    std::vector<std::string> keys;
    int first, last;
  };
  const Step steps[] = {
      {{"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}, 10, 31},
      {{"Up"}, 9, 30},
      {{"End"}, 19, 40},
      {{"PPage"}, 1, 22},
      {{"NPage"}, 19, 40},  // 22 + 22 > 40: the last page
      {{"Home"}, 1, 22},
  };
  for (const Step& st : steps) {
    s->SendKeys(st.keys);
    EXPECT_EQ(WaitScreen(*s, Page(st.first, st.last)), "") << st.keys.back();
  }
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

// A text file of a floppy image and of a ZIP, named on A:: scrolled to
// its end and back to its start, which reads the medium file again.
TEST_F(ZeigtextTerminal, TextOfAnImageOrAnArchiveOnDriveA) {
  if (const std::string tool = test::MissingTool({"mkfs.fat", "mcopy", "bsdtar"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  dir.Write("src/LIESMICH.TXT", Numbered(40));
  const std::string img = dir / "DISK1.IMG", zip = dir / "disk1.zip";
  ASSERT_EQ(std::system(("mkfs.fat -C " + ShellQuote(img) + " 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " + ShellQuote(img) +
                         " " + ShellQuote(dir / "src/LIESMICH.TXT") + " ::/LIESMICH.TXT && cd " + ShellQuote(dir / "src") +
                         " && bsdtar -a -cf " + ShellQuote(zip) + " LIESMICH.TXT")
                            .c_str()),
            0);
  for (const std::string& medium : {img, zip}) {
    auto s = Start({"A:\\LIESMICH.TXT"}, {{"QZ_DRIVE_A", medium}});
    EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "") << medium;
    s->SendKeys({"End"});
    EXPECT_EQ(WaitScreen(*s, Page(19, 40)), "") << medium;
    s->SendKeys({"Home"});
    EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "") << medium;
    s->SendKeys({"Escape"});
    ExpectEnded(*s, {});
  }
}

// A text of an archive whose header declares a size of -1 (LHA's 64-bit
// size field all ones) is a read error of that file, said after the end
// with the line that names the damage; the file after it is shown.
TEST_F(ZeigtextTerminal, TextOfAnArchiveMemberOfSizeMinusOneIsAReadError) {
  const std::string lzh = dir / "neg.lzh";
  dir.Write("neg.lzh", test::LhaArchive({{"NEG.TXT", "abcdef", -1, -2, true}, {"GUT.TXT", Numbered(40)}}));
  auto s = Start({"A:\\NEG.TXT"}, {{"QZ_DRIVE_A", lzh}});
  ExpectEnded(*s, {"Fehler : Disk read error",
                   "Laufwerk A: (" + lzh + "): \\NEG.TXT: ung\u00fcltige Gr\u00f6\u00dfe im Archiv"});
  s = Start({"A:\\GUT.TXT"}, {{"QZ_DRIVE_A", lzh}});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

TEST_P(ZeigtextScreens, ExampleHelpTextFromTopToEnd) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/examples/kalkulo/ZEIGTEXT.TEX", std::ios::binary);
  dir.Write("ZEIGTEXT.TEX", std::string(std::istreambuf_iterator<char>(in), {}));
  auto s = Start({});
  ASSERT_TRUE(s->WaitFor("DIE BEGLEITPROGRAMME ZU QZ")) << s->Capture();
  auto rows = Screen(*s);
  EXPECT_EQ(rows[1], "");  // two comment lines at the top are empty texts
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[6], "Diese Datei beschreibt die drei Programme, die zu QZ geh\u00f6ren:");
  EXPECT_EQ(rows[8], "        QZPRINT         druckt Rechenbl\u00e4tter als leere Formulare");  // tabs
  s->SendKeys({"End"});
  ASSERT_TRUE(s->WaitFor("Ende der Hilfe.")) << s->Capture();
  rows = Screen(*s);
  EXPECT_EQ(rows[22], "Ende der Hilfe. Esc oder die Eingabetaste beendet ZEIGTEXT.");
  EXPECT_EQ(rows[23], kStatus);
  for (const auto& r : rows) EXPECT_EQ(r.find("/*"), std::string::npos) << r;  // comment tails are not shown
  s->SendKeys({"Enter"});
  ExpectEnded(*s, {});
}

TEST_P(ZeigtextScreens, ThirtyLinesPageDownOnceThenNothingThenUp) {
  dir.Write("T30.TXT", Numbered(30));
  auto s = Start({"T30.TXT"});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  s->SendKeys({"NPage"});
  EXPECT_EQ(WaitScreen(*s, Page(9, 30)), "");
  // All at the end already. Up, which moves, shows that they were read
  // and moved nothing: it comes one row above the last page.
  s->SendKeys({"NPage", "Down", "End", "Up"});
  EXPECT_EQ(WaitScreen(*s, Page(8, 29)), "");
  s->SendKeys({"PPage"});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  s->SendKeys({"Enter"});
  ExpectEnded(*s, {});
}

TEST_P(ZeigtextScreens, FiveLinesNoKeyMovesAndClicksEnd) {
  struct Case {
    const char* name;
    std::string end;  // what ends it
  };
  const Case cases[] = {
      {"left click", "\x1B[<0;20;10M\x1B[<0;20;10m"},
      {"right click", "\x1B[<2;20;10M\x1B[<2;20;10m"},
  };
  dir.Write("T5.TXT", Numbered(5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Start({"T5.TXT"});
    EXPECT_EQ(WaitScreen(*s, Page(1, 5)), "");
    // None of these moves a page of five lines; no key after them could
    // show it on this screen (ViewScreen.PageAfterEachKey shows each one's
    // page). The click ends the run only after all of them were read.
    s->SendKeys({"Down", "NPage", "End", "Up", "PPage", "Home", "Left", "a"});
    s->SendBytes(c.end);
    ExpectEnded(*s, {});
  }
}

TEST_P(ZeigtextScreens, MouseWheelScrollsByLine) {
  dir.Write("T40.TXT", Numbered(40));
  auto s = Start({"T40.TXT"});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  // One notch is one row of movement, one Down or Up key.
  s->SendBytes("\x1B[<65;20;10M");
  EXPECT_EQ(WaitScreen(*s, Page(2, 23)), "");
  s->SendBytes("\x1B[<65;20;10M");
  EXPECT_EQ(WaitScreen(*s, Page(3, 24)), "");
  s->SendBytes("\x1B[<64;20;10M");
  EXPECT_EQ(WaitScreen(*s, Page(2, 23)), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

// QZ_MOUSE=2: buttons and wheel only. The pointer moved down over the
// text scrolls nothing (with the mouse's movement it would), the wheel
// scrolls by line and a click ends.
TEST_F(ZeigtextTerminal, MouseWithButtonsAndWheelOnly) {
  dir.Write("T40.TXT", Numbered(40));
  auto s = Start({"T40.TXT"}, {{"QZ_MOUSE", "2"}});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  EXPECT_EQ(s->Tmux({"display-message", "-p", "-t", "t",
                     "#{mouse_standard_flag} #{mouse_button_flag} #{mouse_all_flag} #{mouse_sgr_flag}"}),
            "1 0 0 1\n");
  s->SendBytes("\x1B[<35;20;5M\x1B[<35;20;15M\x1B[<35;20;22M");  // motion, no button
  s->SendBytes("\x1B[<65;20;22M");                                 // then the wheel down
  EXPECT_EQ(WaitScreen(*s, Page(2, 23)), "");
  s->SendBytes("\x1B[<64;20;22M\x1B[<35;20;2M");
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  s->SendBytes("\x1B[<0;70;20M\x1B[<0;70;20m");
  ExpectEnded(*s, {});
}

// 80 x 23 and 79 x 25 are too small, as ever: one line that says so,
// and the text as soon as the terminal is 80 x 24.
TEST_F(ZeigtextTerminal, TooSmallTerminalShowsOneLineUntilItIsEightyByTwentyFour) {
  dir.Write("T30.TXT", Numbered(30));
  termRows = 23;
  auto s = Start({"T30.TXT"});
  const std::string line = "Terminal zu klein: mindestens 80 x 25 Zeichen n\u00f6tig (jetzt ";
  ASSERT_TRUE(s->WaitFor(line + "80 x 23)")) << s->Capture();
  s->SendKeys({"Down"});  // taken meanwhile
  s->Tmux({"resize-window", "-t", "t", "-x", "79", "-y", "25"});
  ASSERT_TRUE(s->WaitFor(line + "79 x 25)")) << s->Capture();
  s->Tmux({"resize-window", "-t", "t", "-x", "80", "-y", "24"});
  EXPECT_EQ(WaitScreen(*s, Page(2, 23)), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

TEST_P(ZeigtextScreens, LongLineTabsAndCommentTail) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  dir.Write("LANG.TXT", hundred + "\r\n" + "Spalte\t1\tund\t\t2\r\n" + "Wert = 5   /* Kommentar\r\n" +
                            "Gr\x81\xE1" "e \\* Bemerkung\r\n");
  auto s = Start({"LANG.TXT"});
  EXPECT_EQ(WaitScreen(*s, TextScreen({hundred.substr(0, 79), "Spalte  1       und             2", "Wert = 5", "Grüße"})),
            "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

// A text written on Linux: lines ended by LF alone keep their last
// character, beside CR LF lines of the same file.
TEST_F(ZeigtextTerminal, LinesEndedByLfAloneAreShownWhole) {
  const std::string cols79 = std::string(78, '-') + "|";
  dir.Write("LINUX.TXT", "nur LF\n" "Gr\x94\xE1" "e\n" "\n" + cols79 + "\n" + "mit CR LF\r\n" + "Tab\tX\n" + "Ende\n");
  auto s = Start({"LINUX.TXT"});
  EXPECT_EQ(WaitScreen(*s, TextScreen({"nur LF", "Größe", "", cols79, "mit CR LF", "Tab     X", "Ende"})), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

TEST_F(ZeigtextTerminal, ColoursAndMonochromeAttributes) {
  dir.Write("T3.TXT", Numbered(3));
  const Look title{0, 7}, status{4, 7}, text{0, 6}, key{5, 7};
  const Look monoTitle{-1, -1, false, true}, monoStatus{-1, -1, true, false}, monoText{}, monoKey = monoTitle;
  struct Case {
    std::vector<std::string> args;
    test::Env env;
    Look title, status, text, key;
  };
  const Case cases[] = {
      {{"T3.TXT"}, {}, title, status, text, key},
      {{"/Vm", "T3.TXT"}, {}, monoTitle, monoStatus, monoText, monoKey},
      {{"/vm", "/Vc", "T3.TXT"}, {}, title, status, text, key},
      {{"T3.TXT"}, {{"NO_COLOR", "1"}}, monoTitle, monoStatus, monoText, monoKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.env.empty() ? "" : " NO_COLOR"));
    auto s = Start(c.args, c.env);
    ASSERT_TRUE(s->WaitFor("Zeile 3")) << s->Capture();
    const auto rows = Looks(s->CaptureStyled());
    ASSERT_GE(rows.size(), 24u);
    const auto& row1 = rows[0];
    ASSERT_GE(row1.size(), 60u);
    for (std::size_t i = 0; i < row1.size(); ++i) EXPECT_EQ(row1[i], c.title) << "row 1 col " << i + 1;
    const auto& row2 = rows[1];
    ASSERT_EQ(row2.size(), 7u);  // "Zeile 1", the blanks after it are trimmed
    for (std::size_t i = 0; i < row2.size(); ++i) EXPECT_EQ(row2[i], c.text) << "row 2 col " << i + 1;
    const auto& row24 = rows[23];
    ASSERT_EQ(row24.size(), 77u);
    // Columns of the key names: 4-6, 21-29, 44-51, 66-72.
    for (std::size_t i = 0; i < row24.size(); ++i) {
      const int col = static_cast<int>(i) + 1;
      const bool isKey = (col >= 4 && col <= 6) || (col >= 21 && col <= 29) || (col >= 44 && col <= 51) ||
                         (col >= 66 && col <= 72);
      EXPECT_EQ(row24[i], isKey ? c.key : c.status) << "row 24 col " << col;
    }
    s->SendKeys({"Escape"});
    ExpectEnded(*s, {});
  }
}

// Colour or not, as the terminal's terminfo entry says (private entries
// compiled with tic): against what its name alone would suggest, a
// 256-colour entry with "mono" in its name gets colours and an entry
// without colours of a plain name gets none. A name without an entry
// falls back to the list of names; NO_COLOR is stronger than the entry.
TEST_F(ZeigtextTerminal, ColoursFromTheTerminfoEntry) {
  dir.Write("T3.TXT", Numbered(3));
  dir.Write("eintraege.ti",
            "qz-mono-farben|256 Farben trotz des Namens,\n"
            "\tam, cols#80, lines#25, colors#256, pairs#65536,\n"
            "\tbold=\\E[1m, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, rev=\\E[7m, sgr0=\\E[m,\n"
            "\tsetab=\\E[48;5;%p1%dm, setaf=\\E[38;5;%p1%dm,\n"
            "qz-schlicht|ohne Farben,\n"
            "\tam, cols#80, lines#25,\n"
            "\tbold=\\E[1m, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH, rev=\\E[7m, sgr0=\\E[m,\n");
  const std::string terminfo = dir / "terminfo";
  const std::string tic = "tic -o " + test::ShellQuote(terminfo) + " " + test::ShellQuote(dir / "eintraege.ti");
  ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
  const Look colourTitle{0, 7}, monoTitle{-1, -1, false, true};
  struct Case {
    test::Env env;
    Look title;
  };
  const Case cases[] = {
      {{{"TERM", "qz-mono-farben"}}, colourTitle},
      {{{"TERM", "qz-schlicht"}}, monoTitle},
      {{{"TERM", "qz-ohne-eintrag"}}, colourTitle},
      {{{"TERM", "qz-ohne-eintrag-mono"}}, monoTitle},
      {{{"TERM", "qz-mono-farben"}, {"NO_COLOR", "1"}}, monoTitle},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.env["TERM"] + (c.env.count("NO_COLOR") ? " NO_COLOR" : ""));
    c.env["TERMINFO"] = terminfo;
    auto s = Start({"T3.TXT"}, c.env);
    ASSERT_TRUE(s->WaitFor("Zeile 3")) << s->Capture();
    const auto rows = Looks(s->CaptureStyled());
    ASSERT_GE(rows.size(), 24u);
    ASSERT_GE(rows[0].size(), 60u);
    for (std::size_t i = 0; i < rows[0].size(); ++i) EXPECT_EQ(rows[0][i], c.title) << "row 1 col " << i + 1;
    s->SendKeys({"Escape"});
    ExpectEnded(*s, {});
  }
}

TEST_P(ZeigtextScreens, ErrorsAndParameterErrorsAfterTheCleanUp) {
  dir.Write("A.COM.TXT", Numbered(3));
  dir.Write("LEER.TXT", "");
  dir.MakeDir("ORDNER.TXT");  // a directory cannot be read as a file, also for root
  dir.Write("GROSS.TXT", Numbered(10000));
  dir.Write("T3.TXT", Numbered(3));
  const std::vector<std::string> usage = {
      "FEHLER 258 : Parameterfehler", "", "ZEIGTEXT [Parameter] [<Dateiname>] [Parameter]", "",
      "   /C        : CGA-Synchronisation (EIN=/C+, AUS=/C-)", "   /V        : Farbattribute (mono=/Vm, color=/Vc)"};
  struct Case {
    std::vector<std::string> args;
    test::Env env;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"readme.exe"}, {}, {"Fehler : Datei kann nicht gelesen werden!"}},
      {{"A.COM.TXT"}, {}, {"Fehler : Datei kann nicht gelesen werden!"}},
      {{"T3.TXT", "prog.ovl", "T3.TXT"}, {}, {"Fehler : Datei kann nicht gelesen werden!"}},
      {{"FEHLT.TXT"}, {}, {"Fehler : Datei nicht gefunden!"}},
      {{"FEHLT\\X.TXT"}, {}, {"Fehler : Pfad nicht gefunden!"}},
      {{std::string(300, 'T') + ".TXT"}, {}, {"Fehler : Pfad nicht gefunden!"}},  // past 255: never cut
      {{"ORDNER.TXT"}, {}, {"Fehler : Datei darf nicht gelesen werden!"}},
      {{"LEER.TXT"}, {}, {"Fehler : Invalid text number"}},
      {{"GROSS.TXT"}, {}, {"Fehler : File too large"}},
      // An unmapped drive: after the end, standard error names its setting.
      {{"Q:\\X.TXT"}, {}, {"Fehler : Invalid drive number", "QZ_DRIVE_Q ist nicht gesetzt"}},
      {{"T3.TXT"}, {{"QZ_HEAP", "20000"}}, {"Fehler : Zuwenig Speicher!"}},
      {{}, {}, {"Fehler : Datei nicht gefunden!"}},  // ZEIGTEXT.TEX is not there
      // Accepted switches in either case, before and after the name.
      {{"/c+", "FEHLT.TXT", "/B-", "/b+", "/C-", "/vA"}, {}, {"Fehler : Datei nicht gefunden!"}},
      {{"/C"}, {}, usage},
      {{"/V"}, {}, usage},
      {{"/X"}, {}, usage},
      {{"/C*"}, {}, usage},
      {{"/"}, {}, usage},
      {{"/Vx", "T3.TXT"}, {}, usage},
      {{"T3.TXT", "/B"}, {}, usage},
      {{"/X", "readme.exe"}, {}, usage},
      {{"readme.exe", "/X"}, {}, {"Fehler : Datei kann nicht gelesen werden!"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name + (c.env.empty() ? "" : "with QZ_HEAP"));
    auto s = Start(c.args, c.env);
    ExpectEnded(*s, c.lines);
  }
}

// Drive D: from the settings file that QZ_CONFIG names; the environment
// wins over it.
TEST_F(ZeigtextTerminal, ADriveFromTheSettingsFile) {
  dir.Write("d/TEXT.TXT", Numbered(30));
  dir.Write("e/TEXT.TXT", Numbered(3));
  dir.Write("qz.conf", "# Laufwerk D:\nQZ_DRIVE_D = " + (dir / "d") + "\n");
  auto s = Start({"D:\\TEXT.TXT"}, {{"QZ_CONFIG", dir / "qz.conf"}});
  EXPECT_EQ(WaitScreen(*s, Page(1, 22)), "");
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
  auto e = Start({"D:\\TEXT.TXT"}, {{"QZ_CONFIG", dir / "qz.conf"}, {"QZ_DRIVE_D", dir / "e"}});
  EXPECT_EQ(WaitScreen(*e, Page(1, 3)), "");
  e->SendKeys({"Escape"});
  ExpectEnded(*e, {});
}

// GNU screen with "altscreen off", its default: there is no alternate
// screen, so the text stays after the end, moved up by the lines that
// follow it, and the banner and the shell's line stand below it on fresh
// lines at the bottom of the window (80 x 24).
TEST_F(ZeigtextTerminal, EndInGnuScreenWithoutAlternateScreen) {
  if (const std::string tool = test::MissingTool({"screen"}); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  dir.Write("T30.TXT", Numbered(30));
  const std::string script = "printf 'vorher\\n'; " + test::BinPath("zeigtext") + " T30.TXT; echo EXIT $?; exec sleep 600";
  test::GnuScreenSession s({"/bin/bash", "-c", script}, {{"QZ_DRIVE_C", dir.Path()}}, dir.Path(),
                           "altscreen off\nstartup_message off\n");
  ASSERT_TRUE(s.WaitFor("Zeile 22"));
  auto page = Page(1, 22);
  page.resize(24);
  for (auto& line : page) line = test::GnuScreenSession::AsHardcopy(line);
  EXPECT_EQ(s.Hardcopy(), page);
  s.Stuff("\x1B");
  ASSERT_TRUE(s.WaitFor("EXIT 0"));
  // Three lines after the end: the text moved up by three rows.
  std::vector<std::string> want(page.begin() + 3, page.end());
  want.insert(want.end(), {kBannerText, "EXIT 0", ""});
  EXPECT_EQ(s.Hardcopy(), want);
}

TEST_F(ZeigtextTerminal, WithoutATerminalOneGermanLineAndExitOne) {
  dir.Write("ZEIGTEXT.TEX", Numbered(3));
  const auto r = test::RunProgram("/usr/bin/setsid", {"-w", test::BinPath("zeigtext")}, {{"QZ_DRIVE_C", dir.Path()}},
                                  dir.Path());
  EXPECT_EQ(r.exitCode, 1);
  const auto lines = test::Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0], "Kein Terminal: dieses Programm braucht ein Terminal für den Bildschirm.");
  EXPECT_TRUE(r.out.empty());
}

// In a Latin-1 locale the lines on standard error after the end are in
// ISO-8859-1, as iconv converts them: the report of a drive that is no
// medium and the hint at it after the end, each with its umlaut.
TEST_F(ZeigtextTerminal, StandardErrorAfterTheEndInALatin1Locale) {
  std::string why;
  const auto locpath = test::MakeGermanLocale(dir, "ISO-8859-1", why);
  if (!locpath) GTEST_SKIP() << why;
  dir.Write("leer.img", "");
  const std::string script = "LOCPATH=" + ShellQuote(*locpath) + " LC_ALL=de_DE.ISO-8859-1 QZ_DRIVE_X=" +
                             ShellQuote(dir / "leer.img") + " " + test::BinPath("zeigtext") + " 'X:\\A.TXT' 2>" +
                             ShellQuote(dir / "err.part") + "; echo EXIT $?; mv " + ShellQuote(dir / "err.part") + " " +
                             ShellQuote(dir / "err") + "; exec sleep 600";
  TmuxSession s({"/bin/bash", "-c", script}, {{"QZ_DRIVE_C", dir.Path()}}, dir.Path(), 80, 25);
  ASSERT_TRUE(dir.WaitFor("err")) << s.Capture();
  EXPECT_TRUE(s.WaitFor("EXIT 0")) << s.Capture();
  const std::string why8 = "Datei \"" + (dir / "leer.img") + "\" ist kein Datentr\u00e4ger (leere Datei)";
  const auto iconv = test::RunProgram("/usr/bin/iconv", {"-f", "UTF-8", "-t", "ISO-8859-1"}, {}, "/",
                                      {{"", "QZ_DRIVE_X: " + why8 + ", Einstellung ignoriert\n" +
                                                "QZ_DRIVE_X ist nicht verwendbar: " + why8 + "\n"}});
  ASSERT_EQ(iconv.exitCode, 0) << iconv.err;
  EXPECT_EQ(dir.Read("err"), iconv.out);
}

// With C: over x and the current directory x/sub/y, a D: over x/sub
// spelled with "/./", "//" or through a link holds it: "..\..\T.TXT"
// climbs to D:\ (x/sub), never to C:\.
TEST_F(ZeigtextTerminal, CurrentDriveByFolderIdentity) {
  dir.Write("x/T.TXT", "Wurzel von C:\r\n");
  dir.Write("x/sub/T.TXT", "Wurzel von D:\r\n");
  dir.MakeDir("x/sub/y");
  ASSERT_EQ(::symlink((dir / "x/sub").c_str(), (dir / "link").c_str()), 0);
  for (const std::string& d : {dir / "x/./sub", dir / "x//sub", dir / "link"}) {
    SCOPED_TRACE(d);
    auto s = Start({"..\\..\\T.TXT"}, {{"QZ_DRIVE_C", dir / "x"}, {"QZ_DRIVE_D", d}}, dir / "x/sub/y");
    EXPECT_EQ(WaitScreen(*s, TextScreen({"Wurzel von D:"})), "");
    s->SendKeys({"Escape"});
    ExpectEnded(*s, {});
  }
}

// A host path is the file it names: inside a drive (also in a folder with
// blanks, and under "~/"), or outside every drive, whose folder becomes
// the next free letter, as standard error says after the end. A switch in
// its three characters stays a switch.
TEST_F(ZeigtextTerminal, HostPathsOnTheCommandLine) {
  dir.Write("Meine Briefe/Brief an Anna.txt", "Liebe Anna,\r\n");
  dir.Write("home/notiz.txt", "Notiz\r\n");
  dir.Write("home/a", "Kurz\r\n");
  test::TempDir outside;
  outside.Write("fern.txt", "Fern\r\n");
  const std::string home = dir / "home";
  struct Case {
    std::string arg;
    std::string shown;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {dir / "Meine Briefe/Brief an Anna.txt", "Liebe Anna,", {}},
      {"~/notiz.txt", "Notiz", {}},
      {"~/a", "Kurz", {}},  // three characters, but no switch
      {outside / "fern.txt", "Fern", {"Das Verzeichnis \"" + outside.Path() + "\" liegt auf keinem Laufwerk und ist D:\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    auto s = Start({"/Vc", c.arg, "/C-"}, {{"HOME", home}, {"QZ_CONFIG", ""}});
    EXPECT_EQ(WaitScreen(*s, TextScreen({c.shown})), "");
    s->SendKeys({"Escape"});
    ExpectEnded(*s, c.after);
  }
}

// 9,000 lines of up to 250 characters (about 2 MB): the first page at
// once, to the end and back by pages, and a run of Down keys as a held
// key sends them.
TEST_F(ZeigtextTerminal, LargeFileByPagesAndHeldDownKey) {
  std::string text;
  auto line = [](int i) {
    std::string l = "Zeile " + std::to_string(i) + " ";
    const std::size_t len = static_cast<std::size_t>(170 + (i * 37) % 81);  // 170..250
    while (l.size() < len) l += static_cast<char>('a' + (l.size() + static_cast<std::size_t>(i)) % 26);
    return l;
  };
  for (int i = 1; i <= 9000; ++i) text += line(i) + "\r\n";
  ASSERT_GT(text.size(), 1800000u);
  dir.Write("GROSS.TXT", text);
  auto page = [&](int first) {
    std::vector<std::string> rows = {Centred(kBannerText)};
    for (int i = first; i < first + 22; ++i) rows.push_back(line(i).substr(0, 79));
    rows.push_back(kStatus);
    rows.push_back("");
    return rows;
  };
  auto s = Start({"GROSS.TXT"});
  EXPECT_EQ(WaitScreen(*s, page(1)), "");
  // In runs of 100 keys: the keyboard keeps 256 waiting keys, as a
  // terminal's key repeat never fills it.
  int top = 1;
  for (int run = 0; run < 5; ++run) {
    s->SendKeys(std::vector<std::string>(100, "NPage"));
    top = std::min(top + 2200, 9000 - 21);
    EXPECT_EQ(WaitScreen(*s, page(top), 10000), "") << "PgDn run " << run + 1;
  }
  for (int run = 0; run < 5; ++run) {
    s->SendKeys(std::vector<std::string>(100, "PPage"));
    top = std::max(top - 2200, 1);
    EXPECT_EQ(WaitScreen(*s, page(top), 10000), "") << "PgUp run " << run + 1;
  }
  for (int run = 0; run < 3; ++run) {
    s->SendKeys(std::vector<std::string>(100, "Down"));
    top += 100;
    EXPECT_EQ(WaitScreen(*s, page(top), 10000), "") << "Down run " << run + 1;
  }
  s->SendKeys({"Escape"});
  ExpectEnded(*s, {});
}

}  // namespace
}  // namespace qz
