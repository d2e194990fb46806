/*
 * Checks text windows on an 80 x 25 memory console by comparing video memory, character and
 * attribute of each cell, with expected screens. The fixture's Start sets up heap, console and
 * screen units and lays a pattern that serves as the background; the tests then define types, open
 * and close windows and compare. Framed and Border draw the expected picture from the table
 * kFrames, so the frames are not judged by the window code's own output. Window count, current
 * viewport and free save buffers are checked beside the picture, since a window can look right and
 * still leave one of them taken.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/host/sys/heap.h"
#include "screen/adapter.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "screen_steps.h"

namespace qz {
namespace {

namespace pf = qz::platform;
using test::Cells;
using test::CellDiff;
using test::CellScreen;
using test::ScreenCells;

// Frame characters by style (code page 437): corners top-left, top-right,
// bottom-left, bottom-right, then horizontal and vertical line, left and
// right T-piece.
struct FrameSet {
  unsigned char tl, tr, bl, br, h, v, lt, rt;
};
// The index is the style, 0 to 3. Style 0 is drawn with character 0 and style 1 with blanks, so
// both still overwrite the cells under the frame and change their attribute.
const FrameSet kFrames[4] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4},  // ┌ ┐ └ ┘ ─ │ ├ ┤
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCC, 0xB9},  // ╔ ╗ ╚ ╝ ═ ║ ╠ ╣
};

constexpr unsigned char kWinAttr = 0x1E;

// The border of a rectangle in a style, the inside left as it is.
void Border(CellScreen& s, int c1, int r1, int c2, int r2, unsigned char attr, int style) {
  // The style is not checked here: callers pass 0 to 3 only.
  const FrameSet& f = kFrames[style];
  // The lines leave out the corners. For a frame from column 5 to 6 this asks for columns 6 to 5,
  // an empty range, and Fill has to draw nothing for it.
  s.Fill(c1 + 1, r1, c2 - 1, r1, f.h, attr);
  s.Fill(c1 + 1, r2, c2 - 1, r2, f.h, attr);
  s.Fill(c1, r1 + 1, c1, r2 - 1, f.v, attr);
  s.Fill(c2, r1 + 1, c2, r2 - 1, f.v, attr);
  s.Put(c1, r1, f.tl, attr);
  s.Put(c2, r1, f.tr, attr);
  s.Put(c1, r2, f.bl, attr);
  s.Put(c2, r2, f.br, attr);
}

// An open window as the user sees it: blank inside, framed, over `under`.
Cells Framed(const Cells& under, int c1, int r1, int width, int height, unsigned char attr, int style) {
  CellScreen s(under);
  // Both corners are inclusive: 60 columns from column 21 end at 80.
  const int c2 = c1 + width - 1, r2 = r1 + height - 1;
  // The blanks cover the border cells too, so the border has to be drawn after them.
  s.Fill(c1, r1, c2, r2, ' ', attr);
  Border(s, c1, r1, c2, r2, attr, style);
  return s.cells();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override {
    VidFreeBuffer(0);
    // Some tests limit the heap to 0, 1199 or 1200 bytes; this keeps such a limit from outlasting
    // its test.
    pf::HeapReset(-1);
  }
  // Kept apart from SetUp so that a test with a table of cases can begin each one with a fresh
  // pattern and no open window.
  void Start() {
    pf::HeapReset(-1);
    pf::UseMemoryConsole();
    VportInit();
    AdapterInit();
    VidInit(0);
    WinInit();
    // Every cell differs from its neighbours in character and attribute,
    // so a cell put back one place off shows.
    auto& mem = pf::Con().Memory();
    // 2000 cells of two bytes: the character at the even offset, its attribute at the odd one
    // after it.
    for (std::size_t i = 0; i < 2000; ++i) {
      // Characters run from 0x21 to 0x7A, so no pattern cell is a blank that a window's inside
      // could be mistaken for. The cell below is 80 further on: 560 mod 90 moves its character by
      // 20 places, 1040 mod 127 its attribute by 24.
      mem[2 * i] = static_cast<unsigned char>(0x21 + (i * 7) % 90);
      mem[2 * i + 1] = static_cast<unsigned char>(1 + (i * 13) % 127);
    }
    // Taken only after the loop, because the tests expect exactly this screen once their windows
    // are closed.
    pattern = ScreenCells();
  }
  Cells pattern{};
};

// A window that would pass the right or bottom edge is moved back just far enough: the first case
// lands at column 80 - 60 + 1 = 21, the second also at row 25 - 10 + 1 = 16.
TEST_F(WindowTest, OpensShiftedIntoTheScreenAndClosesCellForCell) {
  struct Case {
    std::int16_t x, y, width, height, style;
    int col, row;  // where the frame's top-left corner lands
  };
  const std::vector<Case> cases = {
      {40, 5, 60, 10, 3, 21, 5},    // 60 columns from column 40: moved left to 21
      {40, 20, 60, 10, 2, 21, 16},  // and up, into the screen's last cell
      {70, 24, 20, 5, 3, 61, 21},
      {1, 1, 80, 25, 1, 1, 1},  // the whole screen, blank frame
      {5, 6, 20, 5, 2, 5, 6},   // fits: stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("window " + std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) +
                 "," + std::to_string(c.y));
    Start();
    WinDefine(1, c.width, c.height, c.style);
    WinOpen(1, c.x, c.y, kWinAttr);
    EXPECT_EQ(WinCount(), 1);
    const Cells open = Framed(pattern, c.col, c.row, c.width, c.height, kWinAttr, c.style);
    EXPECT_EQ(CellDiff(ScreenCells(), open), "");
    // Positions count from the frame's corner as (1, 1), so with the frame at (21, 5) the text
    // starts at screen cell (22, 6). This also shows that the viewport moved along with the
    // shifted window.
    VidWrite(2, 2, 0x70, "Hallo");  // the first interior cell
    CellScreen written(open);
    written.Text(c.col + 1, c.row + 1, "Hallo", 0x70);
    EXPECT_EQ(CellDiff(ScreenCells(), written.cells()), "");
    WinClose();
    EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
    EXPECT_EQ(WinCount(), 0);
    EXPECT_EQ(VportCurrent(), 0);
    EXPECT_EQ(VidFindFreeBuffer(), 1) << "the save buffer is released";
  }
}

TEST_F(WindowTest, TenWindowsStackTheEleventhIsRefusedAndEachCloseRestoresItsOpen) {
  WinDefine(1, 12, 6, 2);
  WinDefine(2, 12, 6, 3);
  std::vector<Cells> before;
  Cells want = pattern;
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE("window " + std::to_string(k));
    // Taken before the open, so before[k - 1] is the screen that closing window k has to bring
    // back.
    before.push_back(ScreenCells());
    const auto type = static_cast<std::int16_t>(k % 2 ? 1 : 2);
    // The first window lands at (3, 2), the second at (5, 3), the tenth at (21, 11). That one ends
    // at column 32 and row 16, so no window is shifted by an edge. The attributes 0x11 to 0x1A
    // tell the layers apart.
    WinOpen(type, 3, 2, static_cast<std::uint16_t>(0x10 + k));  // (3, 2) of the window below
    EXPECT_EQ(WinCount(), k);
    // Each window's corner is two columns and a row into the one below.
    want = Framed(want, 1 + 2 * k, 1 + k, 12, 6, static_cast<unsigned char>(0x10 + k), type + 1);  // types 1, 2: styles 2, 3
    EXPECT_EQ(CellDiff(ScreenCells(), want), "");
  }
  // Ten open windows use up the save buffers and the viewports alike.
  EXPECT_EQ(VidFindFreeBuffer(), -1);
  EXPECT_EQ(VportFindFree(), -1);
  WinOpen(1, 3, 2, kWinAttr);
  EXPECT_EQ(WinCount(), 10);
  EXPECT_EQ(CellDiff(ScreenCells(), want), "") << "the eleventh window draws nothing";
  // Last opened, first closed: each saved area holds parts of the windows below it, so only this
  // order rebuilds the earlier screens.
  for (int k = 10; k >= 1; --k) {
    SCOPED_TRACE("closing window " + std::to_string(k));
    WinClose();
    EXPECT_EQ(WinCount(), k - 1);
    EXPECT_EQ(CellDiff(ScreenCells(), before[static_cast<std::size_t>(k - 1)]), "");
  }
  EXPECT_EQ(VportCurrent(), 0);
  WinClose();  // none open
  EXPECT_EQ(WinCount(), 0);
  EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
}

TEST_F(WindowTest, RefusedOpensLeaveScreenStackAndViewportAlone) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer. It runs after Start and
    // WinDefine, so that neither undoes the shortage it makes.
    void (*prepare)();
    std::int16_t n, x, y;
  };
  const std::vector<Case> cases = {
      {"undefined type", [] {}, 5, 10, 5},
      {"type 0", [] {}, 0, 10, 5},
      {"type 21", [] {}, 21, 10, 5},
      {"corner left of the screen", [] {}, 1, 0, 5},
      {"corner right of the screen", [] {}, 1, 81, 5},
      {"corner above the screen", [] {}, 1, 10, 0},
      {"corner below the screen", [] {}, 1, 10, 26},
      {"no free save buffer",
       [] {
         // Ten small saves occupy buffers 1 to 10, leaving none for the window.
         for (std::int16_t s = 1; s <= 10; ++s) VidSaveArea(1, 1, 2, 2, s);
       },
       1, 10, 5},
      {"no free viewport",
       [] {
         for (std::int16_t v = 1; v <= 10; ++v) VportDefine(v, 1, 1, 5, 5);
       },
       1, 10, 5},
      {"no free viewport, no room to save",
       [] {
         for (std::int16_t v = 1; v <= 10; ++v) VportDefine(v, 1, 1, 5, 5);
         // Both shortages at once: the missing viewport must still refuse the window, although a
         // failed save alone does not, as the short heap test shows.
         pf::HeapReset(0);
       },
       1, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    // Type 1 is valid, so the cases that open it can be refused only for their position or for
    // what prepare used up.
    WinDefine(1, 20, 5, 3);
    c.prepare();
    WinOpen(c.n, c.x, c.y, kWinAttr);
    EXPECT_EQ(WinCount(), 0);
    EXPECT_EQ(VportCurrent(), 0);
    EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
    VidFreeBuffer(0);
  }
}

// Accepted are styles 1 to 3 and sizes up to 80 x 25. A definition that was ignored shows
// indirectly: the type stays undefined, so opening it does nothing.
TEST_F(WindowTest, DefinitionsOutOfRangeAreIgnored) {
  struct Case {
    std::int16_t width, height, style;
  };
  const std::vector<Case> ignored = {{20, 5, 0}, {20, 5, 4}, {81, 5, 2}, {20, 26, 2},
                                     {0, 5, 2},  {20, 0, 2}, {-1, 5, 2}};
  for (const Case& c : ignored) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " style " + std::to_string(c.style));
    // Leaves type 1 undefined before each case, so an open cannot succeed through an earlier
    // definition.
    WinClearDefinitions();
    WinDefine(1, c.width, c.height, c.style);
    WinOpen(1, 5, 5, kWinAttr);
    EXPECT_EQ(WinCount(), 0);
    EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
  }
  // The numbers just outside the valid types 1 to 20.
  WinDefine(0, 20, 5, 2);
  WinDefine(21, 20, 5, 2);
  WinOpen(0, 5, 5, kWinAttr);
  WinOpen(21, 5, 5, kWinAttr);
  EXPECT_EQ(WinCount(), 0);
  WinDefine(20, 80, 25, 3);  // the largest type, in the last slot
  WinOpen(20, 1, 1, kWinAttr);
  EXPECT_EQ(WinCount(), 1);
}

TEST_F(WindowTest, ClearedDefinitionsKeepTheOpenWindows) {
  WinDefine(1, 30, 8, 2);
  WinOpen(1, 10, 10, kWinAttr);
  WinClearDefinitions();
  // Refused because type 1 is no longer defined; the count stays at the one window opened before.
  WinOpen(1, 2, 2, kWinAttr);
  EXPECT_EQ(WinCount(), 1);
  EXPECT_EQ(CellDiff(ScreenCells(), Framed(pattern, 10, 10, 30, 8, kWinAttr, 2)), "");
  // The divider still spans the open window, as it was opened.
  WinDivider(4);
  CellScreen want(Framed(pattern, 10, 10, 30, 8, kWinAttr, 2));
  want.Put(10, 13, 0xC3, kWinAttr);
  want.Fill(11, 13, 38, 13, 0xC4, kWinAttr);
  want.Put(39, 13, 0xB4, kWinAttr);
  EXPECT_EQ(CellDiff(ScreenCells(), want.cells()), "");
  WinClose();
  EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
}

// Failing to save the background is no reason to refuse: the window opens and becomes current, but
// its close leaves its picture on the screen.
TEST_F(WindowTest, ShortHeapOpensTheWindowWhoseCloseRestoresNothing) {
  WinDefine(1, 60, 10, 3);
  pf::HeapReset(1199);  // the area needs 60 x 2 x 10 = 1200 bytes
  WinOpen(1, 10, 5, kWinAttr);
  EXPECT_EQ(WinCount(), 1);
  EXPECT_NE(VportCurrent(), 0);
  const Cells open = Framed(pattern, 10, 5, 60, 10, kWinAttr, 3);
  EXPECT_EQ(CellDiff(ScreenCells(), open), "");
  WinClose();
  EXPECT_EQ(WinCount(), 0);
  EXPECT_EQ(VportCurrent(), 0);
  EXPECT_EQ(CellDiff(ScreenCells(), open), "") << "nothing was saved, so nothing is put back";

  // The first window's picture is still on the screen, so that picture, not the pattern, is the
  // background now.
  pf::HeapReset(1200);
  WinOpen(1, 10, 5, kWinAttr);
  WinClose();
  EXPECT_EQ(CellDiff(ScreenCells(), open), "");
}

TEST_F(WindowTest, DividerJoinsTheFrameAcrossTheTopWindow) {
  struct Case {
    std::int16_t width, height, style, x, y, row;
  };
  const std::vector<Case> cases = {
      {40, 8, 3, 10, 5, 3},   // ╠ ═ … ═ ╣
      {40, 8, 2, 10, 5, 3},   // ├ ─ … ─ ┤
      {20, 5, 2, 61, 21, 5},  // on the bottom row, ending in the screen's last cell
      {2, 4, 3, 30, 3, 2},    // only the two T-pieces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("divider at row " + std::to_string(c.row) + " of a " + std::to_string(c.width) + "-column window");
    Start();
    WinDefine(1, c.width, c.height, c.style);
    WinOpen(1, c.x, c.y, kWinAttr);
    WinDivider(c.row);
    const FrameSet& f = kFrames[c.style];
    CellScreen want(Framed(pattern, c.x, c.y, c.width, c.height, kWinAttr, c.style));
    // The divider's row counts from the frame's top line as 1: row 3 of a window at row 5 is
    // screen row 7.
    const int r = c.y + c.row - 1;
    want.Fill(c.x + 1, r, c.x + c.width - 2, r, f.h, kWinAttr);
    want.Put(c.x, r, f.lt, kWinAttr);
    want.Put(c.x + c.width - 1, r, f.rt, kWinAttr);
    EXPECT_EQ(CellDiff(ScreenCells(), want.cells()), "");
    WinClose();
    EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
  }
  WinDivider(3);  // no window open
  EXPECT_EQ(CellDiff(ScreenCells(), pattern), "");
}

// Calls the frame routine without a window, so the pattern inside the frame must survive. Style 0
// is drawn here, although WinDefine refuses it for a type.
TEST_F(WindowTest, FramesOfEveryStyleAndWidth) {
  struct Case {
    const char* what;
    std::int16_t x1, y1, x2, y2, style;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"two columns: corners and vertical lines", 5, 5, 6, 9, 2, true},
      {"two columns, two rows: corners only", 5, 5, 6, 6, 3, true},
      {"style 0: character 0 all round", 10, 10, 20, 15, 0, true},
      {"style 1: blanks", 10, 10, 20, 15, 1, true},
      {"style 4: nothing", 10, 10, 20, 15, 4, false},
      {"far corner off the screen: nothing", 70, 20, 81, 25, 2, false},
      {"near corner off the screen: nothing", 0, 1, 10, 5, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    WinDrawFrame(c.x1, c.y1, c.x2, c.y2, kWinAttr, c.style);
    CellScreen want(pattern);
    // Cases that draw nothing expect the bare pattern; skipping Border also keeps style 4 from
    // indexing past the end of kFrames.
    if (c.drawn) Border(want, c.x1, c.y1, c.x2, c.y2, kWinAttr, c.style);
    EXPECT_EQ(CellDiff(ScreenCells(), want.cells()), "");
  }
}

TEST_F(WindowTest, FrameCharacterTable) {
  for (std::int16_t style = 0; style <= 3; ++style) {
    const FrameSet& f = kFrames[style];
    EXPECT_EQ(WinFrameChar(kFrameTopLeft, style), f.tl);
    EXPECT_EQ(WinFrameChar(kFrameBottomRight, style), f.br);
    EXPECT_EQ(WinFrameChar(kFrameLeftT, style), f.lt);
    EXPECT_EQ(WinFrameChar(kFrameRightT, style), f.rt);
  }
  // The T-pieces for top and bottom are not in kFrames, so their codes are given here.
  EXPECT_EQ(WinFrameChar(kFrameTopT, 2), 0xC2);     // ┬
  EXPECT_EQ(WinFrameChar(kFrameBottomT, 2), 0xC1);  // ┴
  EXPECT_EQ(WinFrameChar(kFrameTopT, 3), 0xCB);     // ╦
  EXPECT_EQ(WinFrameChar(kFrameBottomT, 3), 0xCA);  // ╩
  // A style past the last one gives character 0.
  EXPECT_EQ(WinFrameChar(kFrameTopT, 4), 0);
}

}  // namespace
}  // namespace qz
