// Windows, the menu and the line editor on a real terminal: the test
// program run in tmux, driven with keys as the terminal sends them, its
// screen read back with glyphs and colours, the cursor's shape read from
// what the program writes to the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"
#include "vt_screen.h"

namespace qz {
namespace {

using test::TmuxSession;
using test::VtScreen;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Glyphs of screen row `row`, columns c1..c2 (1-based).
std::string Glyphs(const VtScreen& vt, int row, int c1, int c2) {
  std::string out;
  for (int c = c1; c <= c2; ++c) out += vt.At(row - 1, c - 1).glyph;
  return out;
}

// The menu window: 32 x 11 with a double frame, asked for at column 60,
// shifted to 49; its menu of ten drives in five rows from (3, 4), the
// marks one column right of the items. The edit window: 44 x 5, single
// frame, asked for at (10, 8) of the menu window, shifted to column 37;
// its field of 38 columns at (3, 3).
constexpr int kMenuCol = 51, kMenuRow = 6, kMarkCol = 63, kRows = 5;
constexpr int kFieldCol = 39, kFieldRow = 12, kFieldWidth = 38;

// Colours as the terminal has them (SGR numbering: 1 red, 4 blue, 3 + 8
// bright yellow), from the PC attributes 1Fh, 4Eh and 70h.
struct Colours {
  int fg, bg;
};
constexpr Colours kItem{15, 4};       // bright white on blue
constexpr Colours kHighlight{11, 1};  // yellow on red
constexpr Colours kField{0, 7};       // black on light grey

bool Coloured(const VtScreen& vt, int row, int c1, int c2, Colours want) {
  for (int c = c1; c <= c2; ++c) {
    const test::VtCell& cell = vt.At(row - 1, c - 1);
    if (cell.fg != want.fg || cell.bg != want.bg) return false;
  }
  return true;
}

class ScreenDemoTerminal : public ::testing::Test {
 protected:
  void Start(const test::Env& env = {}) {
    // From a shell that shows the exit status and stays, as a user's would.
    const std::string script = std::string(QZ_SCREEN_DEMO) + " " + dir / "log" + "; echo EXIT $?; exec sleep 600";
    s = std::make_unique<TmuxSession>(std::vector<std::string>{"/bin/bash", "-c", script}, env, dir.Path());
    ASSERT_TRUE(s->WaitFor("Enter: Fenster")) << s->Capture();
  }
  VtScreen Screen() {
    VtScreen vt(25, 80);
    const auto lines = test::Lines(s->CaptureStyled());
    for (std::size_t i = 0; i < lines.size() && i < 25; ++i) vt.Feed("\x1B[" + std::to_string(i + 1) + ";1H" + lines[i]);
    return vt;
  }
  // The cursor as tmux has it: "column row visible", 0-based.
  std::string Cursor() {
    std::string c = s->Tmux({"display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
    while (!c.empty() && c.back() == '\n') c.pop_back();
    return c;
  }
  // The cursor shape (DECSCUSR number) last written to the terminal since
  // the pane's output began to be recorded.
  int Shape() {
    VtScreen vt(25, 80);
    vt.Feed(dir.Read("pane"));
    return vt.CursorStyle();
  }
  void RecordOutput() { s->Tmux({"pipe-pane", "-O", "-t", "t", "cat >> " + (dir / "pane")}); }
  // Polls until `ok` holds; false after the tests' wait for a state.
  static bool Until(const std::function<bool()>& ok) { return test::WaitUntil(ok); }
  std::vector<std::string> Log() { return test::Lines(dir.Read("log")); }

  // The menu with items top.. in its rows, `current` highlighted.
  bool MenuShows(const VtScreen& vt, int top, int current) {
    for (int i = 0; i < kRows; ++i) {
      const int n = top + i;
      const std::string item = std::string("Laufwerk ") + static_cast<char>('C' + n - 1) + ":";
      if (Glyphs(vt, kMenuRow + i, kMenuCol, kMenuCol + 10) != item) return false;
      if (!Coloured(vt, kMenuRow + i, kMenuCol, kMenuCol + 10, n == current ? kHighlight : kItem)) return false;
    }
    return Glyphs(vt, kMenuRow, kMarkCol, kMarkCol) == (top > 1 ? "▲" : " ") &&
           Glyphs(vt, kMenuRow + kRows - 1, kMarkCol, kMarkCol) == (top + kRows - 1 < 10 ? "▼" : " ");
  }
  struct MenuStep {
    std::vector<std::string> keys;
    int top, current;
  };
  void Navigate(const std::vector<MenuStep>& steps) {
    for (const MenuStep& step : steps) {
      if (!step.keys.empty()) s->SendKeys(step.keys);
      EXPECT_TRUE(Until([&] { return MenuShows(Screen(), step.top, step.current); }))
          << (step.keys.empty() ? "start" : step.keys.back()) << ": want top " << step.top << ", current "
          << step.current << "\n"
          << s->Capture();
    }
  }

  test::TempDir dir;
  std::unique_ptr<TmuxSession> s;
};

TEST_F(ScreenDemoTerminal, WindowsMenuAndEditFieldCloseBackToTheScreenUnderThem) {
  Start();
  const std::string bare = s->Capture(), bareStyled = s->CaptureStyled();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Ziel w\xC3\xA4hlen:")) << s->Capture();
  {
    const VtScreen vt = Screen();
    EXPECT_EQ(Glyphs(vt, 3, 49, 80), "╔" + Repeat("═", 30) + "╗");
    EXPECT_EQ(Glyphs(vt, 4, 49, 63), "║ Ziel wählen: ");
    EXPECT_EQ(Glyphs(vt, 5, 49, 80), "╠" + Repeat("═", 30) + "╣");  // the divider
    EXPECT_EQ(Glyphs(vt, 9, 80, 80), "║");
    EXPECT_EQ(Glyphs(vt, 13, 49, 80), "╚" + Repeat("═", 30) + "╝");
    EXPECT_EQ(Glyphs(vt, 3, 1, 48), Repeat("Zeile 03 ░▒▓ ", 3) + "Zeile 03 ");  // the screen beside it
  }
  EXPECT_EQ(Cursor().back(), '0') << "no cursor in the menu";
  Navigate({{{}, 1, 1},
            {{"2", "Down"}, 1, 2},  // NumLock off: 2 is no key of the menu
            {{"C-End"}, 6, 10},
            {{"C-Home"}, 1, 1},
            {{"NPage"}, 6, 6},
            {{"PPage"}, 1, 1},
            {{"End"}, 1, 5},
            {{"Down"}, 2, 6},
            {{"Up", "Up"}, 2, 4},
            {{"Right", "Left"}, 2, 4}});
  const std::string menuScreen = s->Capture(), menuStyled = s->CaptureStyled();

  RecordOutput();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Verzeichnis:")) << s->Capture();
  {
    const VtScreen vt = Screen();
    EXPECT_EQ(Glyphs(vt, 10, 37, 80), "┌" + Repeat("─", 42) + "┐");
    EXPECT_EQ(Glyphs(vt, 11, 37, 51), "│ Verzeichnis: ");
    EXPECT_EQ(Glyphs(vt, 13, 80, 80), "│");
    EXPECT_EQ(Glyphs(vt, 14, 37, 80), "└" + Repeat("─", 42) + "┘");
    EXPECT_EQ(Glyphs(vt, 9, 49, 49), "║");  // the menu window above it
    EXPECT_TRUE(Coloured(vt, kFieldRow, kFieldCol, kFieldCol + kFieldWidth - 1, kField));
  }

  // Each key as the terminal sends it; the field's text, the cursor's
  // position in it and the cursor's shape after it (3 underline:
  // overwrite, 1 block: insert).
  struct EditStep {
    std::vector<std::string> keys;
    std::string text;
    int pos;
    int shape;
  };
  const std::vector<EditStep> steps = {
      {{}, "Laufwerk F:\\KALKULO", 1, 3},  // on the first non-blank, overwrite
      {{"C-Right"}, "Laufwerk F:\\KALKULO", 10, 3},
      {{"DC"}, "Laufwerk :\\KALKULO", 10, 3},
      {{"IC"}, "Laufwerk :\\KALKULO", 10, 1},
      {{"D"}, "Laufwerk D:\\KALKULO", 11, 1},
      {{"End"}, "Laufwerk D:\\KALKULO", 20, 1},
      {{"C-Left"}, "Laufwerk D:\\KALKULO", 10, 1},
      {{"F4"}, "Laufwerk D", 10, 1},
      {{"Right"}, "Laufwerk D", 11, 1},
      {{"-l", ":\\NEU"}, "Laufwerk D:\\NEU", 16, 1},
      {{"BTab"}, "Laufwerk D:\\NEU", 8, 1},
      {{"F3"}, "k D:\\NEU", 1, 1},
      {{"F1"}, "", 1, 1},
      {{"-l", "C:\\QZ"}, "C:\\QZ", 6, 1},
      {{"Home"}, "C:\\QZ", 1, 1},
      {{"IC"}, "C:\\QZ", 1, 3},
      {{"D"}, "D:\\QZ", 2, 3},
  };
  for (const EditStep& step : steps) {
    if (!step.keys.empty()) s->SendKeys(step.keys);
    std::string field = step.text;
    field.resize(kFieldWidth, ' ');
    const std::string cursor =
        std::to_string(kFieldCol + step.pos - 2) + " " + std::to_string(kFieldRow - 1) + " 1";
    EXPECT_TRUE(Until([&] {
      return Glyphs(Screen(), kFieldRow, kFieldCol, kFieldCol + kFieldWidth - 1) == field && Cursor() == cursor &&
             Shape() == step.shape;
    })) << (step.keys.empty() ? "start" : step.keys.back())
        << ": want \"" << step.text << "\", cursor " << cursor << ", shape " << step.shape << "; got cursor "
        << Cursor() << ", shape " << Shape() << "\n"
        << s->Capture();
  }

  s->SendKeys({"Enter"});
  EXPECT_TRUE(Until([&] { return s->Capture() == menuScreen && s->CaptureStyled() == menuStyled; }))
      << "the edit window closed back to the menu window\n"
      << s->Capture();
  EXPECT_TRUE(Until([&] { return Cursor().back() == '0'; })) << "the cursor hidden again after the edit";
  s->SendKeys({"Escape"});
  EXPECT_TRUE(Until([&] { return s->Capture() == bare && s->CaptureStyled() == bareStyled; }))
      << "the menu window closed back to the screen under it\n"
      << s->Capture();
  s->SendKeys({"Escape"});
  EXPECT_TRUE(s->WaitFor("EXIT 0")) << s->Capture();
  EXPECT_EQ(Log(), (std::vector<std::string>{"menu 4 15", "edit 1 2 D:\\QZ", "menu 4 16", "end"}));
}

TEST_F(ScreenDemoTerminal, KeypadDigitsMoveTheMenuWithNumLockOn) {
  Start({{"QZ_NUMLOCK", "1"}});
  const std::string bare = s->Capture();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Ziel w\xC3\xA4hlen:")) << s->Capture();
  Navigate({{{}, 1, 1},
            {{"2", "2"}, 1, 3},
            {{"8"}, 1, 2},
            {{"3"}, 6, 7},  // page down keeps the place in the page
            {{"1"}, 6, 10},
            {{"7"}, 6, 6},
            {{"9"}, 1, 1},
            {{"C-End"}, 6, 10}});
  s->SendKeys({"Escape"});
  EXPECT_TRUE(Until([&] { return s->Capture() == bare; })) << s->Capture();
  s->SendKeys({"Escape"});
  EXPECT_TRUE(s->WaitFor("EXIT 0")) << s->Capture();
  EXPECT_EQ(Log(), (std::vector<std::string>{"menu 10 16", "end"}));
}

}  // namespace
}  // namespace qz
