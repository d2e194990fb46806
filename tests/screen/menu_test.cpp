#include "screen/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/memory_device.h"
#include "platform/console/pc_keyboard.h"
#include "platform/host/sys/heap.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "screen_steps.h"

namespace qz {
namespace {

namespace pf = qz::platform;
using test::CellDiff;
using test::Cells;
using test::CellScreen;
using test::ScreenCells;

// Keys as an xterm sends them.
const std::string kDown = "\x1B[B", kUp = "\x1B[A", kRight = "\x1B[C", kLeft = "\x1B[D";
const std::string kHome = "\x1B[H", kEnd = "\x1B[F", kPgUp = "\x1B[5~", kPgDn = "\x1B[6~";
const std::string kCtrlHome = "\x1B[1;5H", kCtrlEnd = "\x1B[1;5F";
// A lone Esc is also the first byte of the cursor sequences above, so the tests send it as a step
// of its own and never joined to other keys.
const std::string kEnter = "\r", kEsc = "\x1B";

constexpr unsigned char kNormal = 0x1E;
constexpr unsigned char kSelect = 0x4F;
constexpr unsigned char kUpMark = 30, kDownMark = 31;

// MenuStrings has a fixed size of 40 and the strings beyond v stay empty, which is how a shorter
// menu is described. The copy does not check bounds, so v must not hold more than 40 strings.
MenuStrings Strings(const std::vector<std::string>& v) {
  MenuStrings s;
  std::copy(v.begin(), v.end(), s.begin());
  return s;
}

// "Punkt 01" … : items of one length, as callers pad them.
std::vector<std::string> Points(int n) {
  std::vector<std::string> v;
  // The zero keeps the length equal up to item 99. Equal lengths keep the marks in one column
  // while the highlight moves, because that column is computed from the current item's length.
  for (int i = 1; i <= n; ++i) v.push_back(std::string("Punkt ") + (i < 10 ? "0" : "") + std::to_string(i));
  return v;
}

// What the user sees of a menu: the items from `top` on in its rows, the
// current one highlighted, and, unless the rows hold exactly all items,
// the two marks right of the current item (blank when nothing lies there).
struct View {
  // Both are item numbers counted from 1, not rows or vector indexes.
  int top;
  int current;
};
struct Layout {
  std::vector<std::string> items;
  int rows;
  int col = 5, row = 3;  // screen position of the first visible item
};

// Draws the picture from the view alone, without asking the menu, so an error in the menu's own
// window arithmetic cannot hide in the expectation.
Cells Expected(const Layout& l, View v, CellScreen s = CellScreen()) {
  const int count = static_cast<int>(l.items.size());
  // With fewer items than rows the window ends at the last item: 3 items in 4 rows give min(1 + 4
  // - 1, 3) = 3, and the fourth row stays as it was.
  const int bottom = std::min(v.top + l.rows - 1, count);
  for (int i = v.top; i <= bottom; ++i) {
    s.Text(l.col, l.row + i - v.top, l.items[static_cast<std::size_t>(i - 1)], i == v.current ? kSelect : kNormal);
  }
  if (l.rows != count) {
    // One blank column separates the text from the mark. "Punkt 05" at column 5 fills columns 5 to
    // 12, so the marks stand in column 14, in the first and last row of the window.
    const int markCol = l.col + static_cast<int>(l.items[static_cast<std::size_t>(v.current - 1)].size()) + 1;
    s.Put(markCol, l.row, v.top > 1 ? kUpMark : ' ', kNormal);
    s.Put(markCol, l.row + l.rows - 1, bottom < count ? kDownMark : ' ', kNormal);
  }
  return s.cells();
}

std::string Describe(View v) { return "top " + std::to_string(v.top) + ", current " + std::to_string(v.current); }

class MenuTest : public ::testing::Test {
 protected:
  // Can be called repeatedly within one test, so it first takes down what the previous call left.
  // Tests rely on it to bring back the default key bindings. It sets the NumLock flag on request
  // but has no branch that clears it: the navigation case after the NumLock one depends on the
  // calls in here leaving it off.
  pf::MemoryDevice& Start(std::vector<std::string> steps, bool numLock = false) {
    MenuDestroy(menu);
    // MenuDestroy also accepts a literal nullptr, so it cannot reset the caller's variable.
    // Without this line a later Start or TearDown would destroy the same menu twice.
    menu = nullptr;
    keys.reset();
    pf::HeapReset(-1);
    dev = &pf::UseMemoryConsole();
    keys = std::make_unique<test::KeySteps>(*dev, std::move(steps));
    if (numLock) pf::TheMachine().keyboard.shiftFlags |= pf::kShiftNumLock;
    VportInit();
    AdapterInit();
    VidInit(0);
    KeyInit();
    MenuInit();
    return *dev;
  }
  void TearDown() override {
    MenuDestroy(menu);
    keys.reset();
    pf::HeapReset(-1);
  }
  void Create(const std::vector<std::string>& items, std::int16_t rows) {
    MenuCreate(menu, kNormal, kSelect, rows, Strings(items));
    // A fatal assertion leaves this helper, not the calling test, which then goes on with a null
    // menu. MenuSelect answers that with 0, so the test fails further down instead of hanging on a
    // key.
    ASSERT_NE(menu, nullptr);
  }
  // The screens at every wait against the views, the last of them also
  // after the selection has ended.
  void ExpectViews(const Layout& l, const std::vector<View>& views) {
    // Screen i is taken while the menu waits for step i, before that step has any effect. There
    // must therefore be one view for each step, the closing exit key included. The check is fatal
    // because the loop below uses the same index for both lists.
    ASSERT_EQ(keys->screens.size(), views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(CellDiff(keys->screens[i], Expected(l, views[i])), "")
          << "at wait " << i << ", expecting " << Describe(views[i]);
    }
    EXPECT_EQ(CellDiff(ScreenCells(), Expected(l, views.back())), "") << "after the selection";
    EXPECT_FALSE(keys->overrun);
  }
  static void ExpectLastKey(std::int16_t kind, std::uint8_t code, std::int16_t command) {
    // The start values differ from the expected results in use here, so an output that MenuLastKey
    // failed to write shows up as a mismatch.
    std::uint8_t gotCode = 0;
    std::int16_t gotCommand = -1;
    EXPECT_EQ(MenuLastKey(gotCode, gotCommand), kind);
    EXPECT_EQ(gotCode, code);
    EXPECT_EQ(gotCommand, command);
  }
  Menu* menu = nullptr;
  // Not owned; the console that Start selects provides the device.
  pf::MemoryDevice* dev = nullptr;
  std::unique_ptr<test::KeySteps> keys;
};

struct Step {
  std::string keys;
  View view;  // after the keys
};

// One row of the navigation table. The cases name their fields, and such initializers must follow
// the declaration order, so a new field has to be placed with that in mind.
struct NavCase {
  const char* name;
  std::vector<std::string> items;
  std::int16_t rows;
  bool noWrapAtCreate = true;
  bool noWrapAtSelect = true;
  bool numLock = false;
  View initial{1, 1};
  std::vector<Step> steps;
};

TEST_F(MenuTest, EveryCommandMovesTheHighlightAndTheWindow) {
  // Wrapping needs three things together: MenuNoWrap false at creation, false again at selection,
  // and exactly as many items as rows. The cases break each condition in turn. Paging moves window
  // and highlight by the row count and stops at the ends: with 10 items in 4 rows, PgDn takes top
  // 2, current 5 to 6 and 9, then to 7 and 10, since 10 - 4 + 1 = 7 is the last possible top. Home
  // and End stay inside the window; with Ctrl they reach the ends of the list.
  const std::vector<NavCase> cases = {
      {.name = "4 items in 4 rows: no marks, the ends stay",
       .items = Points(4),
       .rows = 4,
       .steps = {{kDown, {1, 2}},     {kDown, {1, 3}},      {kDown, {1, 4}},    {kDown, {1, 4}},
                 {kUp, {1, 3}},       {kHome, {1, 1}},      {kEnd, {1, 4}},     {kPgUp, {1, 1}},
                 {kPgDn, {1, 4}},     {kCtrlHome, {1, 1}},  {kCtrlEnd, {1, 4}}, {kRight, {1, 4}},
                 {kLeft, {1, 4}},     {kUp + kUp, {1, 2}},  {kUp, {1, 1}},      {kUp, {1, 1}},
                 {"x", {1, 1}}}},
      {.name = "4 items in a ring: Down on the last is the first, Up on the first the last",
       .items = Points(4),
       .rows = 4,
       .noWrapAtCreate = false,
       .noWrapAtSelect = false,
       .steps = {{kUp, {1, 4}}, {kDown, {1, 1}}, {kCtrlEnd, {1, 4}}, {kDown, {1, 1}}, {kDown, {1, 2}}}},
      {.name = "a ring, but MenuNoWrap set again before the selection: the ends stay",
       .items = Points(4),
       .rows = 4,
       .noWrapAtCreate = false,
       .steps = {{kUp, {1, 1}}, {kCtrlEnd, {1, 4}}, {kDown, {1, 4}}}},
      {.name = "no ring at creation, MenuNoWrap cleared afterwards: the ends stay",
       .items = Points(4),
       .rows = 4,
       .noWrapAtSelect = false,
       .steps = {{kUp, {1, 1}}, {kCtrlEnd, {1, 4}}, {kDown, {1, 4}}}},
      {.name = "'A', an empty string and 'B': three items, the second empty",
       .items = {"A", "", "B"},
       .rows = 3,
       .steps = {{kDown, {1, 2}}, {kDown, {1, 3}}, {kDown, {1, 3}}, {kUp + kUp, {1, 1}}}},
      {.name = "10 items in 4 rows: scrolling, paging and both marks",
       .items = Points(10),
       .rows = 4,
       .steps = {{kDown, {1, 2}},      {kDown + kDown, {1, 4}}, {kDown, {2, 5}},  {kPgDn, {6, 9}},
                 {kPgDn, {7, 10}},     {kHome, {7, 7}},         {kPgDn, {7, 10}}, {kDown, {7, 10}},
                 {kPgUp, {3, 6}},      {kUp, {3, 5}},           {kHome, {3, 3}},  {kUp, {2, 2}},
                 {kPgUp, {1, 1}},      {kPgUp, {1, 1}},         {kEnd, {1, 4}},   {kCtrlEnd, {7, 10}},
                 {kCtrlHome, {1, 1}},  {kUp, {1, 1}},           {kRight, {1, 1}}, {kLeft, {1, 1}}}},
      {.name = "10 items in 4 rows made as a ring: the ends do not wrap",
       .items = Points(10),
       .rows = 4,
       .noWrapAtCreate = false,
       .noWrapAtSelect = false,
       .steps = {{kUp, {1, 1}}, {kCtrlEnd, {7, 10}}, {kDown, {7, 10}}, {kPgDn, {7, 10}}}},
      {.name = "3 items in 4 rows: blank marks, and no wrap even in a ring",
       .items = Points(3),
       .rows = 4,
       .noWrapAtCreate = false,
       .noWrapAtSelect = false,
       .steps = {{kDown + kDown, {1, 3}}, {kDown, {1, 3}}, {kPgUp, {1, 1}}, {kUp, {1, 1}}, {kPgDn, {1, 3}}}},
      {.name = "NumLock on: the keypad digits are the cursor keys",
       .items = Points(10),
       .rows = 4,
       .numLock = true,
       .steps = {{"2", {1, 2}},
                 {"3", {5, 6}},
                 {"8", {5, 5}},
                 {"1", {5, 8}},
                 {"7", {5, 5}},
                 {"9", {1, 1}},
                 {"6" "4" "5" "0" ".", {1, 1}},
                 {kDown, {1, 2}}}},
      {.name = "NumLock off: the digits do nothing",
       .items = Points(10),
       .rows = 4,
       .steps = {{"2", {1, 1}}, {"3" "1", {1, 1}}, {kDown, {1, 2}}, {"8", {1, 2}}}},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> typed;
    // The view before the first key leads the list and Enter closes the typed steps, so n steps
    // give n + 1 waits and n + 1 views. Enter itself moves nothing, which lets the last view also
    // serve for the finished selection.
    std::vector<View> views = {c.initial};
    for (const Step& s : c.steps) {
      typed.push_back(s.keys);
      views.push_back(s.view);
    }
    typed.push_back(kEnter);
    Start(typed, c.numLock);
    MenuNoWrap = c.noWrapAtCreate;
    Create(c.items, c.rows);
    MenuNoWrap = c.noWrapAtSelect;
    const std::int16_t chosen = MenuSelect(menu, 5, 3, 0);
    EXPECT_EQ(chosen, views.back().current);
    ExpectViews({c.items, c.rows}, views);
    ExpectLastKey(kKeyChar, 13, kMenuAccept);
    EXPECT_TRUE(dev->tones.empty()) << "no key gives a sound";
  }
}

// The cases share one menu and must stay in order, since each starts from the window the one
// before left. From top 1, start 4 lies below the three rows and becomes the bottom, so the top is
// 4 - 3 + 1 = 2; the out-of-range numbers after it then keep 2 and 4.
TEST_F(MenuTest, StartNumbersInAndOutOfRange) {
  struct Case {
    std::int16_t start;
    View view;
  };
  // Five items in three rows, one selection after the other.
  const std::vector<Case> cases = {
      {0, {1, 1}},  {2, {1, 2}},  // inside the window: only the highlight moves
      {4, {2, 4}},                // below it: the item becomes the bottom
      {7, {2, 4}},  {-1, {2, 4}}, {6, {2, 4}},  // out of range: as 0, the remembered item
      {1, {1, 1}},                // above it, less than the rows: the item becomes the top
      {5, {3, 5}},  {2, {2, 2}},  {0, {2, 2}},  {3, {2, 3}},
  };
  Start(std::vector<std::string>(cases.size(), kEnter));
  Create(Points(5), 3);
  const Layout l{Points(5), 3};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("start " + std::to_string(cases[i].start));
    EXPECT_EQ(MenuSelect(menu, 5, 3, cases[i].start), cases[i].view.current);
    // One Enter is scripted per case, so each selection must wait exactly once. A further wait
    // would use up the next case's key.
    ASSERT_EQ(keys->screens.size(), i + 1);
    EXPECT_EQ(CellDiff(keys->screens[i], Expected(l, cases[i].view)), "") << Describe(cases[i].view);
  }
}

TEST_F(MenuTest, EscCancelsAndTheCallerTellsItByTheLastKey) {
  Start({kDown, kEsc, kDown + kEnter});
  Create(Points(6), 3);
  // A cancel returns the highlighted item just as an accept would, so the number 2 alone does not
  // reveal it; the command of the last key does.
  EXPECT_EQ(MenuSelect(menu, 5, 3, 0), 2);
  ExpectLastKey(kKeyChar, 27, kMenuCancel);
  // The next selection goes on from the item the cancel left.
  EXPECT_EQ(MenuSelect(menu, 5, 3, 0), 3);
  ExpectLastKey(kKeyChar, 13, kMenuAccept);
}

TEST_F(MenuTest, MenuInAViewportIsPlacedInItsCoordinates) {
  Start({kDown + kDown + kDown + kDown, kEnter});
  VportDefine(1, 30, 10, 60, 20);
  VportSelect(1);
  Create(Points(10), 4);
  // Column 3 + 30 - 1 = 32 and row 2 + 10 - 1 = 11 give the screen position expected below. Four
  // Downs lead from item 1 to 5, which pushes the four-row window to top 2.
  EXPECT_EQ(MenuSelect(menu, 3, 2, 0), 5);
  // (3, 2) of a viewport whose (1, 1) is screen cell (30, 10).
  ExpectViews({Points(10), 4, 32, 11}, {{1, 1}, {2, 5}});
}

TEST_F(MenuTest, ReboundKeysDriveTheSelection) {
  Start({kDown, "j", "k", "jj", "x", "q"});
  // Rebinding a command releases its former key, so the Down typed first leaves the view at 1, 1.
  // The exit key is added beside the existing ones instead of replacing them.
  MenuBindKey(kMenuNext, kKeyChar, 'j');
  MenuBindKey(kMenuPrevious, kKeyChar, 'k');
  MenuBindExitKey(kMenuAccept, kKeyChar, 'q');
  Create(Points(10), 4);
  EXPECT_EQ(MenuSelect(menu, 5, 3, 0), 3);
  ExpectViews({Points(10), 4}, {{1, 1}, {1, 1}, {1, 2}, {1, 1}, {1, 3}, {1, 3}});
  ExpectLastKey(kKeyChar, 'q', kMenuAccept);
  EXPECT_TRUE(dev->tones.empty());
}

TEST_F(MenuTest, LastKeyIsTranslatedWithNumLockOn) {
  Start({"2"}, true);
  // An exit key is refused while it is bound to a navigation command, so Down has to be released
  // before the next line can take it.
  MenuClearKeys();
  MenuBindExitKey(kMenuAccept, kKeyExtended, 80);  // Down, free now, as an exit key
  Create(Points(4), 4);
  EXPECT_EQ(MenuSelect(menu, 5, 3, 0), 1);
  ExpectLastKey(kKeyExtended, 80, kMenuAccept);
}

TEST_F(MenuTest, KeypadTranslationOnlyForCharactersWithNumLock) {
  struct Case {
    std::int16_t kind;
    std::uint8_t code;
    bool numLock;
    std::int16_t wantKind;
    std::uint8_t wantCode;
  };
  const std::vector<Case> cases = {
      {1, '1', true, 2, 79}, {1, '2', true, 2, 80}, {1, '3', true, 2, 81}, {1, '4', true, 2, 75},
      {1, '6', true, 2, 77}, {1, '7', true, 2, 71}, {1, '8', true, 2, 72}, {1, '9', true, 2, 73},
      {1, '0', true, 2, 82}, {1, '.', true, 2, 83}, {1, '5', true, 1, '5'}, {1, 'a', true, 1, 'a'},
      {3, '2', true, 3, '2'},  // typed with Alt and the keypad
      {2, '2', true, 2, '2'},  // an extended key whose scan code is 50
      {1, '2', false, 1, '2'}, {1, '.', false, 1, '.'},
  };
  for (const Case& c : cases) {
    // MenuKeypadToCursor has no NumLock parameter and reads the machine's flag, so each case needs
    // a start with its own setting. Kind and code are passed by reference and changed in place.
    Start({}, c.numLock);
    std::int16_t kind = c.kind;
    std::uint8_t code = c.code;
    MenuKeypadToCursor(kind, code);
    EXPECT_EQ(kind, c.wantKind) << "(" << c.kind << ", " << int(c.code) << ") NumLock " << c.numLock;
    EXPECT_EQ(code, c.wantCode) << "(" << c.kind << ", " << int(c.code) << ") NumLock " << c.numLock;
  }
}

TEST_F(MenuTest, BindingRules) {
  Start({});
  struct Lookup {
    std::int16_t kind;
    std::uint8_t code;
    std::int16_t command;  // MenuKeyCommand
  };
  // Command 0 in a lookup means that the key is bound to nothing. The tables carry over from one
  // block to the next, so the order of the blocks below matters.
  auto expect = [](const char* after, const std::vector<Lookup>& lookups) {
    for (const Lookup& l : lookups) {
      EXPECT_EQ(MenuKeyCommand(l.kind, l.code), l.command) << after << ": key (" << l.kind << ", " << int(l.code) << ")";
    }
  };
  expect("defaults", {{2, 80, 1},  {2, 72, 2},  {2, 71, 3},  {2, 79, 4}, {2, 73, 5},  {2, 81, 6}, {2, 119, 7},
                      {2, 117, 8}, {2, 77, 11}, {2, 75, 12}, {1, 13, 15}, {1, 27, 16}, {2, 82, 0}, {1, 'j', 0},
                      {0, 0, 0}});
  MenuBindKey(1, 1, 'j');
  expect("next rebound to j", {{1, 'j', 1}, {2, 80, 0}});
  MenuBindKey(9, 2, 80);
  expect("reserved 9 bound to the freed Down", {{2, 80, 9}});
  MenuBindKey(3, 1, 13);   // Enter is an exit key
  MenuBindKey(5, 2, 72);   // Up is bound to 2
  MenuBindKey(0, 1, 'k');  // no command 0
  MenuBindKey(13, 1, 'k');
  MenuBindKey(1, 0, 'k');  // kinds 1 to 3 only
  MenuBindKey(1, 4, 'k');
  // A refused binding must also leave the command's old key alone: commands 3 and 5 still answer
  // to 71 and 73, and command 1 stays on j.
  expect("refused bindings", {{1, 13, 15}, {2, 71, 3}, {2, 72, 2}, {2, 73, 5}, {1, 'k', 0}, {4, 'k', 0}, {1, 'j', 1}});

  MenuBindExitKey(15, 1, 'q');
  MenuBindExitKey(16, 3, 'q');  // another kind: another key
  MenuBindExitKey(16, 2, 72);   // Up is bound to 2
  MenuBindExitKey(14, 1, 'x');
  MenuBindExitKey(17, 1, 'x');
  MenuBindExitKey(15, 0, 'x');
  MenuBindExitKey(15, 1, 'j');  // bound to next
  EXPECT_EQ(MenuExitCommand(1, 'q'), 15);
  EXPECT_EQ(MenuExitCommand(3, 'q'), 16);
  EXPECT_EQ(MenuExitCommand(2, 72), 0);
  EXPECT_EQ(MenuExitCommand(1, 'x'), 0);
  EXPECT_EQ(MenuExitCommand(1, 'j'), 0);
  expect("exit keys", {{1, 'q', 15}, {3, 'q', 16}});

  // Four slots are used; six more fill the table, the eleventh is lost.
  for (char c : std::string("abcdefg")) MenuBindExitKey(15, 1, static_cast<std::uint8_t>(c));
  EXPECT_EQ(MenuExitCommand(1, 'f'), 15);
  EXPECT_EQ(MenuExitCommand(1, 'g'), 0);
  // Only 15 and 16 are exit commands, so these two calls must change nothing.
  MenuClearExitKeys(14);
  MenuClearExitKeys(17);
  EXPECT_EQ(MenuExitCommand(1, 'f'), 15);
  MenuClearExitKeys(15);
  EXPECT_EQ(MenuExitCommand(1, 13), 0);
  EXPECT_EQ(MenuExitCommand(1, 'a'), 0);
  EXPECT_EQ(MenuExitCommand(1, 27), 16);
  EXPECT_EQ(MenuExitCommand(3, 'q'), 16);
  // Clearing command 15 emptied its slots and left the two of command 16, so the key that was lost
  // before now finds room.
  MenuBindExitKey(15, 1, 'g');
  EXPECT_EQ(MenuExitCommand(1, 'g'), 15);
  MenuClearExitKeys(16);
  EXPECT_EQ(MenuExitCommand(1, 27), 0);
  EXPECT_EQ(MenuExitCommand(1, 'g'), 15);

  MenuClearKeys();
  expect("navigation cleared", {{1, 'j', 0}, {2, 80, 0}, {2, 77, 0}, {1, 'g', 15}});
  // Restores both tables and drops the additions: g no longer exits and j is free again.
  MenuDefaultKeys();
  expect("defaults again", {{2, 80, 1}, {2, 75, 12}, {1, 13, 15}, {1, 27, 16}, {1, 'g', 0}, {1, 'j', 0}});
}

TEST_F(MenuTest, BindingAKeypadDigitDependsOnNumLock) {
  Start({}, true);
  MenuBindExitKey(15, 1, '2');  // '2' is Down while NumLock is on
  // The refused binding left Down as it was. With the flag off, the lookup below returns 0, which
  // shows that the plain digit was not stored either.
  EXPECT_EQ(MenuKeyCommand(1, '2'), 1);
  pf::TheMachine().keyboard.shiftFlags = 0;
  EXPECT_EQ(MenuExitCommand(1, '2'), 0);
  MenuBindExitKey(15, 1, '2');
  EXPECT_EQ(MenuExitCommand(1, '2'), 15);
}

TEST_F(MenuTest, CreateRefusesWhatCannotBeAMenu) {
  Start({});
  struct Case {
    const char* what;
    std::int16_t rows;
    std::vector<std::string> items;
    std::int64_t heap;
  };
  const std::vector<Case> cases = {
      {"26 rows", 26, Points(3), -1},
      {"no rows", 0, Points(3), -1},
      {"negative rows", -1, Points(3), -1},
      {"all 40 strings empty", 4, {}, -1},
      {"memory short", 4, Points(3), 100},
  };
  for (const Case& c : cases) {
    pf::HeapReset(c.heap);
    Menu other;
    // Starting from a non-null pointer proves that MenuCreate itself sets it to null on refusal.
    Menu* m = &other;  // anything but no menu
    MenuCreate(m, kNormal, kSelect, c.rows, Strings(c.items));
    EXPECT_EQ(m, nullptr) << c.what;
    if (c.heap >= 0) {
      // With 100 bytes the creation runs out of memory, and whatever it had already taken must be
      // given back.
      EXPECT_EQ(pf::HeapMemAvail(), c.heap) << c.what << ": nothing kept";
    }
  }
}

TEST_F(MenuTest, CreateMakesItemsUpToTheLastNonEmptyStringAndDestroyGivesTheMemoryBack) {
  Start({});
  // Start lifts the heap limit, so the counted amount is set after it. The balance must drop while
  // the menu exists, or the final comparison would prove nothing.
  pf::HeapReset(1000000);
  std::vector<std::string> all(40, "x");
  all[0] = std::string(100, 'L');  // cut to 80
  // An empty string between filled ones still counts as an item. Number 39 is empty but 40 is not,
  // so all 40 are made.
  all[38] = "";
  MenuCreate(menu, kNormal, kSelect, 25, Strings(all));
  ASSERT_NE(menu, nullptr);
  EXPECT_LT(pf::HeapMemAvail(), 1000000);
  EXPECT_EQ(menu->last->number, 40);
  EXPECT_EQ(menu->first->Text(), std::string(80, 'L'));
  EXPECT_EQ(menu->last->prev->Text(), "");
  EXPECT_EQ(menu->bottom->number, 25);
  MenuDestroy(menu);
  menu = nullptr;
  EXPECT_EQ(pf::HeapMemAvail(), 1000000);
}

TEST_F(MenuTest, NoMenuSelectsNothingAndReadsNoKey) {
  pf::MemoryDevice& d = Start({});
  // The key waits in the device during the call. Reading it afterwards as extended key 80 shows
  // that MenuSelect left it there.
  d.Type(kDown);
  const Cells before = ScreenCells();
  EXPECT_EQ(MenuSelect(nullptr, 5, 3, 1), 0);
  EXPECT_EQ(CellDiff(ScreenCells(), before), "");
  std::uint8_t code = 0;
  EXPECT_EQ(KeyRead(code), kKeyExtended);
  EXPECT_EQ(code, 80);
  MenuDestroy(nullptr);
}

}  // namespace
}  // namespace qz
