#include "platform/term/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/host/text/cp437.h"
#include "platform/term/terminal.h"
#include "vt_screen.h"

namespace qz::platform {
namespace {

using test::VtScreen;

// PC colour bits are blue 1, green 2, red 4; a terminal's are red 1,
// green 2, blue 4.
int PcToSgrColour(int pc) { return ((pc & 1) ? 4 : 0) | (pc & 2) | ((pc & 4) ? 1 : 0); }

// Checks that the terminal shows every cell of the console: glyph,
// colours and blink.
void ExpectShows(const VtScreen& vt, const Console& con) {
  ASSERT_TRUE(vt.Unknown().empty()) << vt.Unknown().front();
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const auto& cell = vt.At(r - 1, c - 1);
      std::string glyph;
      AppendUtf8(glyph, Cp437Glyph(con.CharAt(c, r)));
      ASSERT_EQ(cell.glyph, glyph) << "row " << r << " col " << c;
      const int a = con.AttrAt(c, r);
      const int fg = PcToSgrColour(a & 7) + ((a & 8) ? 8 : 0);
      ASSERT_EQ(cell.fg, fg) << "row " << r << " col " << c;
      ASSERT_EQ(cell.bg, PcToSgrColour((a >> 4) & 7)) << "row " << r << " col " << c;
      ASSERT_EQ(cell.blink, (a & 0x80) != 0) << "row " << r << " col " << c;
    }
  }
}

void FillPage(Console& con) {
  for (int r = 0; r < kScreenRows; ++r) {
    con.SetAttr(static_cast<unsigned char>(0x10 + r % 7));
    con.GotoXY(1, r + 1);
    std::string line;
    for (int c = 0; c < kScreenCols; ++c) line += static_cast<char>('A' + (r + c) % 26);
    con.Write(line.substr(0, r == kScreenRows - 1 ? 79 : 80));
  }
}

TEST(Renderer, UnchangedScreenCostsNothing) {
  Console con;
  Renderer ren(TerminalTraits{});
  FillPage(con);
  VtScreen vt(25, 80);
  vt.Feed(ren.Flush(con));
  ExpectShows(vt, con);
  EXPECT_EQ(ren.Flush(con).size(), 0u);
}

TEST(Renderer, OneLineScrollOfAFullPageIsTerminalScrolling) {
  Console con;
  Renderer ren(TerminalTraits{});
  FillPage(con);
  VtScreen vt(25, 80);
  vt.Feed(ren.Flush(con));
  con.GotoXY(1, 25);
  con.Write("\n");  // the console scrolls the whole screen up one row
  const std::string bytes = ren.Flush(con);
  EXPECT_LT(bytes.size(), 200u);
  vt.Feed(bytes);
  ExpectShows(vt, con);
}

TEST(Renderer, InsertLineInAFullWidthWindowIsTerminalScrolling) {
  Console con;
  Renderer ren(TerminalTraits{});
  FillPage(con);
  VtScreen vt(25, 80);
  vt.Feed(ren.Flush(con));
  con.SetWindow({1, 5, 80, 20});
  con.GotoXY(1, 3);
  con.InsertLine();
  const std::string bytes = ren.Flush(con);
  EXPECT_LT(bytes.size(), 200u);
  vt.Feed(bytes);
  ExpectShows(vt, con);
}

// A text window framed at its sides, as the installer's output area is:
// one line scrolled in is terminal scrolling and the new line, not the
// window's rows once more; beside a window whose sides differ from row to
// row the comparison does it, and the terminal is right either way.
TEST(Renderer, OneLineScrollOfAFramedWindowIsTerminalScrolling) {
  for (const bool framed : {true, false}) {
    Console con;
    Renderer ren(TerminalTraits{});
    FillPage(con);
    if (framed) {
      for (int r = 5; r <= 16; ++r) {
        con.Memory()[2 * ((r - 1) * 80 + 3)] = 0xBA;  // ║ at column 4
        con.Memory()[2 * ((r - 1) * 80 + 76)] = 0xBA;  // and at column 77
        for (int c : {0, 1, 2, 77, 78, 79}) con.Memory()[2 * ((r - 1) * 80 + c)] = ' ';
        for (int c : {0, 1, 2, 3, 76, 77, 78, 79}) con.Memory()[2 * ((r - 1) * 80 + c) + 1] = 0x07;
      }
    }
    con.SetWindow({5, 5, 76, 16});
    con.SetAttr(0x07);
    for (int i = 0; i < 12; ++i) con.Write("COPY   A:\\DATEI" + std::to_string(i) + ".DAT\r\n");
    VtScreen vt(25, 80);
    vt.Feed(ren.Flush(con));
    con.Write("COPY   A:\\NEU.DAT\r\n");
    const std::string bytes = ren.Flush(con);
    if (framed) {
      EXPECT_LT(bytes.size(), 200u);
    }
    vt.Feed(bytes);
    ExpectShows(vt, con);
  }
}

TEST(Renderer, OneCellChangeCostsAMoveAColourAndTheGlyph) {
  Console con;
  Renderer ren(TerminalTraits{});
  VtScreen vt(25, 80);
  vt.Feed(ren.Flush(con));
  con.Memory()[2 * (10 * 80 + 40)] = 0xC9;  // ╔
  con.Memory()[2 * (10 * 80 + 40) + 1] = 0x1E;
  const std::string bytes = ren.Flush(con);
  EXPECT_LE(bytes.size(), 30u) << bytes;
  vt.Feed(bytes);
  ExpectShows(vt, con);
}

// Random writes, scrolls in windows of every width, insert and delete
// lines: whatever the console did, the terminal shows the same screen.
TEST(Renderer, TerminalAlwaysShowsTheConsole) {
  std::mt19937 rng(12345);
  Console con;
  Renderer ren(TerminalTraits{});
  VtScreen vt(25, 80);
  for (int round = 0; round < 300; ++round) {
    const int ops = static_cast<int>(rng() % 6);
    for (int k = 0; k < ops; ++k) {
      switch (rng() % 5) {
        case 0: {
          const int l = static_cast<int>(rng() % 40) + 1, t = static_cast<int>(rng() % 12) + 1;
          con.SetWindow(rng() % 2 ? TextWindow{} : TextWindow{l, t, l + static_cast<int>(rng() % 40), t + static_cast<int>(rng() % 13)});
          break;
        }
        case 1: {
          std::string s;
          for (int n = static_cast<int>(rng() % 120); n > 0; --n) s += static_cast<char>(rng() % 256);
          con.SetAttr(static_cast<unsigned char>(rng()));
          con.Write(s);
          break;
        }
        case 2: con.InsertLine(); break;
        case 3: con.DeleteLine(); break;
        default: con.Write("\n\n\n"); break;
      }
    }
    vt.Feed(ren.Flush(con));
    ExpectShows(vt, con);
    if (HasFatalFailure()) return;
  }
}

TEST(Renderer, CursorFollowsTheBiosCursorAndItsShape) {
  Console con;
  Renderer ren(TerminalTraits{});
  VtScreen vt(25, 80);
  con.SetCursor(4, 9);
  vt.Feed(ren.Flush(con));
  EXPECT_EQ(vt.CursorRow(), 4);
  EXPECT_EQ(vt.CursorCol(), 9);
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorStyle(), 3);  // blinking underline
  con.SetCursorShape(3, 7);
  vt.Feed(ren.Flush(con));
  EXPECT_EQ(vt.CursorStyle(), 1);  // blinking block
  con.SetCursorShape(16, 0);
  vt.Feed(ren.Flush(con));
  EXPECT_FALSE(vt.CursorVisible());
  // The Linux console gets no DECSCUSR (it would print its letter) but
  // its own cursor sizes: underline, and full block.
  const TerminalTraits linuxTraits = DetectTerminal("linux", nullptr, nullptr);
  Renderer linux(linuxTraits);
  VtScreen lvt(25, 80, false);
  con.SetCursorShape(6, 7);
  const std::string underline = linux.Flush(con);
  EXPECT_EQ(underline.find(" q"), std::string::npos);
  lvt.Feed(underline);
  EXPECT_EQ(lvt.LinuxCursorSize(), 2);
  con.SetCursorShape(3, 7);
  lvt.Feed(linux.Flush(con));
  EXPECT_EQ(lvt.LinuxCursorSize(), 8);
  lvt.Feed(TerminalRestoreString(linuxTraits));
  EXPECT_EQ(lvt.LinuxCursorSize(), 0);  // the console's own size again
  EXPECT_TRUE(lvt.Unknown().empty());
  EXPECT_EQ(lvt.RowText(0), "");  // no stray letters
}

TEST(Renderer, ASmallTerminalShowsOneLineUntilItIsLargeEnough) {
  Console con;
  FillPage(con);
  const struct {
    int rows, cols;
    const char* line;
  } cases[] = {
      {24, 100, "Terminal zu klein: mindestens 80 x 25 Zeichen n\u00f6tig (jetzt 100 x 24)"},
      {25, 79, "Terminal zu klein: mindestens 80 x 25 Zeichen n\u00f6tig (jetzt 79 x 25)"},
      {10, 40, "Terminal zu klein: mindestens 80 x 25 Zeichen n\u00f6tig (jetzt 40 x 10)"},
  };
  Renderer ren(TerminalTraits{});
  (void)ren.Flush(con);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ren.Resize(c.rows, c.cols);
    VtScreen vt(c.rows, c.cols);
    vt.Feed(std::string(300, 'x'));  // what the terminal showed before
    vt.Feed(ren.Flush(con));
    ASSERT_TRUE(vt.Unknown().empty());
    // The line cut at the right edge, nothing else, no cursor.
    std::string want = c.line;
    if (c.cols < 70) want = std::string(c.line).substr(0, static_cast<std::size_t>(c.cols - 1)) + ")";
    EXPECT_EQ(vt.RowText(0), want);
    for (int r = 1; r < c.rows; ++r) EXPECT_EQ(vt.RowText(r), "") << "row " << r + 1;
    EXPECT_FALSE(vt.CursorVisible());
    // The program goes on writing: the terminal still shows the line only.
    con.GotoXY(1, 1);
    con.Write("neu");
    EXPECT_EQ(ren.Flush(con), "");
  }
  // Large enough again: the whole screen as it is now.
  ren.Resize(30, 100);
  VtScreen vt(30, 100);
  vt.Feed(ren.Flush(con));
  ExpectShows(vt, con);
  EXPECT_TRUE(vt.CursorVisible());
}

// A terminal one row short (80 x 24) shows rows 1-24 while row 25 is
// blank, whatever its colours, and the line of a small terminal only while
// row 25 holds something.
TEST(Renderer, OneRowShortIsEnoughWhileTheLastRowIsBlank) {
  Console con;
  FillPage(con);
  con.GotoXY(1, 25);
  con.SetAttr(0x1E);
  con.Write(std::string(79, ' '));  // column 80 was never written
  Renderer ren(TerminalTraits{}, 24, 80);
  VtScreen vt(24, 80);
  vt.Feed(ren.Flush(con));
  ASSERT_TRUE(vt.Unknown().empty());
  for (int r = 0; r < 24; ++r) {
    std::string want;
    for (int c = 1; c <= 80; ++c) AppendUtf8(want, Cp437Glyph(con.CharAt(c, r + 1)));
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(vt.RowText(r), want) << "row " << r + 1;
  }
  const std::string line = "Terminal zu klein: mindestens 80 x 25 Zeichen n\u00f6tig (jetzt 80 x 24)";
  con.GotoXY(40, 25);
  con.Write("x");
  vt.Feed(ren.Flush(con));
  EXPECT_EQ(vt.RowText(0), line);
  EXPECT_EQ(vt.RowText(1), "");
  con.GotoXY(40, 25);
  con.Write("\xFF");  // a blank again (the no-break space)
  vt.Feed(ren.Flush(con));
  EXPECT_NE(vt.RowText(0), line);
  EXPECT_EQ(vt.RowText(1).substr(0, 3), "BCD");
  // 79 columns or 23 rows are too small whatever the last row holds.
  for (const auto& [rows, cols] : {std::pair{24, 79}, std::pair{23, 80}}) {
    Renderer small(TerminalTraits{}, rows, cols);
    VtScreen svt(rows, cols);
    svt.Feed(small.Flush(con));
    EXPECT_EQ(svt.RowText(0).substr(0, 40), line.substr(0, 40)) << cols << " x " << rows;
  }
}

struct SgrCase {
  unsigned char attr;
  bool mono;
  const char* sgr;
};

TEST(Renderer, AttributesAsSgr) {
  const SgrCase cases[] = {
      {0x07, false, "\x1B[0;37;40m"}, {0x1F, false, "\x1B[0;97;44m"}, {0x4E, false, "\x1B[0;93;41m"},
      {0x81, false, "\x1B[0;34;40;5m"}, {0x70, false, "\x1B[0;30;47m"}, {0x02, false, "\x1B[0;32;40m"},
      {0x07, true, "\x1B[0m"},       {0x0F, true, "\x1B[0;1m"},       {0x70, true, "\x1B[0;7m"},
      {0xF0, true, "\x1B[0;7;5m"},   {0x00, true, "\x1B[0;8m"},
      // The highlight in monochrome is reverse video: the menu's selected
      // item (underline, 0x01), and the dark-on-colour bars of a colour
      // set-up shown on the monochrome card (/Vc with NO_COLOR: 0x20, 0x40).
      {0x01, true, "\x1B[0;4;7m"},   {0x09, true, "\x1B[0;1;4;7m"},   {0x20, true, "\x1B[0;7m"},
      {0x40, true, "\x1B[0;7m"},     {0x17, true, "\x1B[0m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AttrSgr(c.attr, c.mono), c.sgr) << "attr " << int(c.attr) << (c.mono ? " mono" : " colour");
  }
}

TEST(Renderer, FinalLinesAreTheRowsDownToTheCursor) {
  Console con;
  con.Write("INSTALL - Installation V 1.0  \r\n");
  con.Write("Fehler: \x84rger\r\n");
  EXPECT_EQ(FinalLines(con), "INSTALL - Installation V 1.0\r\nFehler: \xC3\xA4rger\r\n");
  con.Write("halb");
  EXPECT_EQ(FinalLines(con), "INSTALL - Installation V 1.0\r\nFehler: \xC3\xA4rger\r\nhalb\r\n");
  // In an 8-bit set: its own byte for the umlaut (0xE4 in ISO-8859-1).
  EXPECT_EQ(FinalLines(con, TerminalCharset::ForCodeset("ISO-8859-1", {})),
            "INSTALL - Installation V 1.0\r\nFehler: \xE4rger\r\nhalb\r\n");
}

// The line of a small terminal and the screen's cells in an 8-bit set:
// the umlaut as its byte, a frame in the line-drawing set, left again
// before the line of a small terminal is written.
TEST(Renderer, EightBitSetWithTheLineDrawingSet) {
  TerminalTraits latin1;
  latin1.charset = TerminalCharset::ForCodeset("ISO-8859-1", {"llqqkkxxmmjj", "\x0E", "\x0F", ""});
  Console con;
  con.GotoXY(1, 1);
  con.Write("\xDA\xC4\xBF \x84");
  Renderer ren(latin1);
  const std::string screen = ren.Flush(con);
  EXPECT_NE(screen.find("\x0Elqk\x0F \xE4"), std::string::npos);
  con.GotoXY(1, 2);
  con.Write("\xC0");
  const std::string corner = ren.Flush(con);
  EXPECT_NE(corner.find("\x0Em"), std::string::npos);  // left in the set after it
  EXPECT_EQ(corner.find("\x0F"), std::string::npos);
  ren.Resize(20, 70);
  const std::string small = ren.Flush(con);
  EXPECT_EQ(small.find("\x0F"), 0u);
  EXPECT_NE(small.find("n\xF6tig (jetzt 70 x 20)"), std::string::npos);
}

// What a program writes after clearing the screen at its end: the banner
// and a message.
void WriteLastLines(Console& con) {
  con.SetWindow({});
  con.SetAttr(kBlankAttr);
  con.ClearWindow();
  con.Write("ZEIGTEXT  Version 1.0\r\nFehler : Datei nicht gefunden\r\n");
}

// The end on the Linux console, which has neither an alternate screen
// nor DECSCUSR: the program's last lines stand at the top of the
// screen, with nothing of its full screen and no stray letter.
TEST(TerminalEnd, LastLinesStandAloneAtTheTopOfTheLinuxConsole) {
  const TerminalTraits linux = DetectTerminal("linux", nullptr, nullptr);
  Console con;
  FillPage(con);
  con.SetCursorShape(3, 7);
  Renderer ren(linux);
  VtScreen vt(25, 80, false);
  vt.Feed(ren.Flush(con));
  WriteLastLines(con);
  vt.Feed(TerminalEndString(linux, con));
  ASSERT_TRUE(vt.Unknown().empty()) << vt.Unknown().front();
  EXPECT_EQ(vt.RowText(0), "ZEIGTEXT  Version 1.0");
  EXPECT_EQ(vt.RowText(1), "Fehler : Datei nicht gefunden");
  for (int r = 2; r < 25; ++r) EXPECT_EQ(vt.RowText(r), "") << "row " << r + 1;
  EXPECT_EQ(vt.CursorRow(), 2);
  EXPECT_EQ(vt.CursorCol(), 0);
  EXPECT_TRUE(vt.CursorVisible());
  // Suspended (Ctrl-Z) or crashed, only the modes are undone: nothing shows.
  VtScreen blank(25, 80, false);
  blank.Feed(TerminalRestoreString(linux));
  EXPECT_EQ(blank.RowText(0), "");
}

// A terminal that takes the alternate screen's sequence but has none
// (GNU screen with "altscreen off"): after the end the program's screen
// is still there, moved up, and the banner and the message stand below
// it on fresh lines, in plain attributes.
TEST(TerminalEnd, WithoutAnAlternateScreenTheLastLinesGoBelowTheScreen) {
  const TerminalTraits xterm = DetectTerminal("xterm-256color", nullptr, nullptr);
  Console con;
  con.SetAttr(0x70);
  con.GotoXY(1, 24);
  con.Write("Statuszeile");
  Renderer ren(xterm, 24, 80);
  VtScreen vt(24, 80);
  vt.Feed(ren.Flush(con));
  ASSERT_EQ(vt.RowText(23), "Statuszeile");
  WriteLastLines(con);
  vt.Feed(TerminalEndString(xterm, con));
  ASSERT_TRUE(vt.Unknown().empty()) << vt.Unknown().front();
  EXPECT_EQ(vt.RowText(20), "Statuszeile");
  EXPECT_EQ(vt.RowText(21), "ZEIGTEXT  Version 1.0");
  EXPECT_EQ(vt.RowText(22), "Fehler : Datei nicht gefunden");
  EXPECT_EQ(vt.RowText(23), "");
  EXPECT_EQ(vt.CursorRow(), 23);
  EXPECT_EQ(vt.CursorCol(), 0);
  EXPECT_FALSE(vt.At(21, 0).reverse);
  EXPECT_FALSE(vt.At(22, 0).reverse);
  // What follows (the shell's prompt) is written in plain attributes too.
  vt.Feed("$ ");
  EXPECT_FALSE(vt.At(23, 0).reverse);
  EXPECT_EQ(vt.At(23, 0).bg, 0);
}

TEST(TerminalEnd, CursorShapeIsResetWhereTheTerminalHasShapes) {
  const TerminalTraits xterm = DetectTerminal("xterm-256color", nullptr, nullptr);
  Console con;
  con.SetCursorShape(3, 7);
  Renderer ren(xterm);
  VtScreen vt(25, 80);
  vt.Feed(ren.Flush(con));
  EXPECT_EQ(vt.CursorStyle(), 1);
  vt.Feed(TerminalRestoreString(xterm));
  EXPECT_EQ(vt.CursorStyle(), 0);  // the terminal's own shape
  EXPECT_FALSE(vt.AltScreen());
  // With an alternate screen the normal one is the user's: nothing is cleared.
  EXPECT_EQ(TerminalEndString(xterm, con).find("\x1B[2J"), std::string::npos);
}

}  // namespace
}  // namespace qz::platform
