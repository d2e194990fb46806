#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/str.h"
#include "platform/console/console.h"
#include "platform/console/memory_device.h"
#include "platform/host/text/cp437.h"
#include "platform/host/sys/heap.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "screen_harness.h"

namespace qz {
namespace {

namespace pf = qz::platform;

// Keys as an xterm sends them.
const std::string kLeft = "\x1B[D";
const std::string kRight = "\x1B[C";
const std::string kHome = "\x1B[H";
const std::string kEnd = "\x1B[F";
const std::string kCtrlLeft = "\x1B[1;5D";
const std::string kCtrlRight = "\x1B[1;5C";
const std::string kTab = "\t";
const std::string kShiftTab = "\x1B[Z";
const std::string kDel = "\x1B[3~";
const std::string kBackspace = "\x7F";
const std::string kF1 = "\x1BOP";
const std::string kF3 = "\x1BOR";
const std::string kF4 = "\x1BOS";
const std::string kIns = "\x1B[2~";
const std::string kPgUp = "\x1B[5~";
const std::string kEnter = "\r";
const std::string kEsc = "\x1B";

// The screen around the field: a label on row 10, the field from column
// 12 on the same row, everything else blank.
constexpr std::int16_t kX = 12;
constexpr std::int16_t kY = 10;
constexpr const char* kLabel = "  Ziel:";
constexpr std::uint8_t kLabelAttr = 0x0E;
constexpr std::uint8_t kFieldAttr = 0x1F;

std::string Glyphs(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) pf::AppendUtf8(out, pf::Cp437Glyph(c));
  return out;
}

std::string Hex(std::uint8_t a) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", a);
  return buf;
}

std::string Printable(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) s += c == 0x1B ? std::string("ESC ") : c < 0x20 || c == 0x7F ? "\\" + std::to_string(c) + " " : std::string(1, static_cast<char>(c));
  return s;
}

// One step of an edit: the keys typed when the editor waits, and what the
// screen shows at its next wait (or after the edit, for the last step).
struct Step {
  std::string keys;
  std::string field;  // the field's characters (code page 437), blanks to the right may be left out
  int cursor;         // screen column of the cursor
  char mode;          // 'I' insert (block cursor), 'O' overwrite (underline)
  int beeps = 0;      // low beeps these keys gave
};

class LineEditorTest : public ::testing::Test {
 protected:
  pf::MemoryDevice& Start(unsigned char mode = 3) {
    pf::HeapReset(-1);
    dev = &pf::UseMemoryConsole({mode, mode == 7 ? pf::kAdapterHercules : pf::kAdapterVga});
    StrInit();
    KeyInit();
    VportInit();
    AdapterInit();
    VidInit(0);
    EditInit();
    VidClearScreen();
    VidWrite(1, kY, kLabelAttr, kLabel);
    return *dev;
  }
  void TearDown() override { pf::HeapReset(-1); }

  int Beeps() const { return static_cast<int>(std::count(dev->tones.begin(), dev->tones.end(), 200u)); }

  // The whole screen as it must be: blank, the label, the field; the
  // cursor's cell in `cursorAttr` when one is given.
  void ExpectScreen(const std::string& field, int width, std::uint8_t attr, int cursorCol, int cursorAttr,
                    const std::string& where) {
    std::string padded = field;
    padded.resize(static_cast<std::size_t>(width), ' ');
    std::vector<std::string> rows(25);
    std::string row = kLabel;
    row.resize(static_cast<std::size_t>(kX - 1), ' ');
    rows[kY - 1] = Glyphs(row + padded);
    EXPECT_EQ(test::ScreenDiff(*dev, rows), "") << where;
    std::vector<std::string> attrs(25);
    for (int r = 1; r <= 25; ++r) {
      std::string& a = attrs[static_cast<std::size_t>(r - 1)];
      for (int c = 1; c <= 80; ++c) {
        std::uint8_t v = 0x07;
        if (r == kY && c <= 7) v = kLabelAttr;
        if (r == kY && c >= kX && c < kX + width) v = attr;
        if (r == kY && c == cursorCol && cursorAttr >= 0) v = static_cast<std::uint8_t>(cursorAttr);
        a += Hex(v);
      }
    }
    EXPECT_EQ(test::AttrDiff(*dev, attrs), "") << where;
  }

  // Runs one edit of `text` in a field of `width` at (kX, kY), typing each
  // step's keys at a wait and comparing the whole screen at the next; the
  // first step's keys must be empty (it is the field as the edit starts).
  // The last step's keys end the edit. Returns the edited text.
  std::string Run(std::string text, int width, const std::vector<Step>& steps, std::uint8_t attr = kFieldAttr,
                  int cursorAttr = -1, bool anyChar = false) {
    std::size_t next = 0;
    int beepsBefore = Beeps();
    int overruns = 0;
    dev->onWait = [&] {
      if (next >= steps.size()) {
        ADD_FAILURE() << "the edit did not end after the last step";
        if (++overruns > 3) std::abort();
        dev->Type(kEnter);
        return;
      }
      if (next > 0) Check(steps[next - 1], next - 1, width, attr, cursorAttr, beepsBefore);
      dev->Type(steps[next].keys);
      ++next;
    };
    if (anyChar) {
      EditFieldAnyChar(kX, kY, attr, static_cast<std::int16_t>(width), text);
    } else {
      EditField(kX, kY, attr, static_cast<std::int16_t>(width), text);
    }
    dev->onWait = nullptr;
    EXPECT_EQ(next, steps.size()) << "the edit ended before its last step";
    // After the edit: the field in its own attribute, no cursor cell.
    if (!steps.empty()) {
      const Step& last = steps.back();
      ExpectScreen(last.field, width, attr, 0, -1, "after the edit, keys " + Printable(last.keys));
      EXPECT_EQ(Beeps() - beepsBefore, last.beeps) << "beeps of the last keys";
    }
    return text;
  }

  void Check(const Step& s, std::size_t i, int width, std::uint8_t attr, int cursorAttr, int& beepsBefore) {
    const std::string where = "step " + std::to_string(i) + ", keys " + Printable(s.keys);
    ExpectScreen(s.field, width, attr, s.cursor, cursorAttr < 0 ? attr : cursorAttr, where);
    EXPECT_EQ(pf::Con().CursorCol() + 1, s.cursor) << where;
    EXPECT_EQ(pf::Con().CursorRow() + 1, kY) << where;
    EXPECT_TRUE(pf::Con().CursorVisible()) << where;
    EXPECT_EQ(pf::Con().CursorBlock(), s.mode == 'I') << where;
    EXPECT_EQ(VidCursorKind(), s.mode == 'I' ? 2 : 1) << where;
    EXPECT_EQ(Beeps() - beepsBefore, s.beeps) << where;
    beepsBefore = Beeps();
  }

  pf::MemoryDevice* dev = nullptr;
};

struct StartCase {
  const char* name;
  std::string text;
  int width;
  std::uint16_t state;
  std::string shown;  // the field as the edit starts
  int cursor;
  char mode;
  std::string result;  // after Enter
  std::uint16_t endState;
};

TEST_F(LineEditorTest, StartingCursorAndTextPaddedToTheField) {
  const std::vector<StartCase> cases = {
      {"ABC, start state 0: on the A", "ABC", 10, 0, "ABC", 12, 'O', "ABC", 1},
      {"two leading blanks: on the A, third column", "  AB", 10, 0, "  AB", 14, 'O', "  AB", 3},
      {"start state 20 on width 5: the last column", "ABC", 5, 20, "ABC", 16, 'O', "ABC", 5},
      {"start state 3 with insert", "ABCDEF", 10, 3 + 256, "ABCDEF", 14, 'I', "ABCDEF", 3 + 256},
      {"insert only: cursor chosen, block", "  X", 10, 0x0100, "  X", 14, 'I', "  X", 3 + 256},
      {"blank text: at x", "     ", 10, 0, "", 12, 'O', "", 1},
      {"empty text: at x", "", 10, 0, "", 12, 'O', "", 1},
      {"longer than the field: cut", "ABCDEFGHIJKL", 5, 0, "ABCDE", 12, 'O', "ABCDE", 1},
      // The first non-blank lies beyond the field: the cursor stays inside.
      {"first non-blank beyond the field", "       XY", 5, 0, "", 16, 'O', "", 5},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    EditSetCursorState(c.state);
    const std::string got = Run(c.text, c.width,
                                {{"", c.shown, c.cursor, c.mode}, {kEnter, c.shown, c.cursor, c.mode}});
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(EditGetCursorState(), c.endState);
  }
}

struct ScriptCase {
  const char* name;
  std::string text;
  int width;
  std::uint16_t state;
  std::vector<Step> steps;
  std::string result;
};

TEST_F(LineEditorTest, EditingCommandsStepByStep) {
  const std::vector<ScriptCase> cases = {
      {"End: after the last character, end column when full, x when blank",
       "ABC", 10, 0,
       {{"", "ABC", 12, 'O'},
        {kEnd, "ABC", 15, 'O'},
        {"DEFGHIJ", "ABCDEFGHIJ", 21, 'O'},
        {kHome + kEnd, "ABCDEFGHIJ", 21, 'O'},
        {kF1, "", 12, 'O'},
        {kEnd, "", 12, 'O'},
        {kEnter, "", 12, 'O'}},
       ""},
      {"word jumps over one and two blanks",
       "EINS ZWEI  DREI", 20, 0,
       {{"", "EINS ZWEI  DREI", 12, 'O'},
        {kCtrlRight, "EINS ZWEI  DREI", 17, 'O'},
        {kCtrlRight, "EINS ZWEI  DREI", 23, 'O'},
        {kCtrlRight, "EINS ZWEI  DREI", 31, 'O'},  // from the last word: the last position
        {kCtrlLeft, "EINS ZWEI  DREI", 23, 'O'},
        {kCtrlLeft, "EINS ZWEI  DREI", 17, 'O'},
        {kRight + kRight + kCtrlLeft, "EINS ZWEI  DREI", 17, 'O'},  // inside a word: its start
        {kCtrlLeft, "EINS ZWEI  DREI", 12, 'O'},
        {kCtrlLeft, "EINS ZWEI  DREI", 12, 'O'},  // at x: stays, no beep
        {kEnter, "EINS ZWEI  DREI", 12, 'O'}},
       "EINS ZWEI  DREI"},
      {"tabs by 8, held at both ends",
       "", 20, 0,
       {{"", "", 12, 'O'},
        {kTab, "", 20, 'O'},
        {kTab, "", 28, 'O'},
        {kTab, "", 31, 'O'},
        {kShiftTab, "", 23, 'O'},
        {kShiftTab, "", 15, 'O'},
        {kShiftTab, "", 12, 'O'},
        {kEnter, "", 12, 'O'}},
       ""},
      {"cursor moves and their beeps at the ends",
       "AB", 4, 0,
       {{"", "AB", 12, 'O'},
        {kLeft, "AB", 12, 'O', 1},
        {kRight + kRight + kRight, "AB", 15, 'O'},
        {kRight, "AB", 15, 'O', 1},
        {kHome, "AB", 12, 'O'},
        {kEnter, "AB", 12, 'O'}},
       "AB"},
      {"every delete command",
       "ABCDEFG", 8, 0,
       {{"", "ABCDEFG", 12, 'O'},
        {kRight + kRight, "ABCDEFG", 14, 'O'},
        {kDel, "ABDEFG", 14, 'O'},             // at the cursor: the rest moves left
        {kBackspace, "ADEFG", 13, 'O'},        // left of the cursor
        {kF4, "AD", 13, 'O'},                  // right of the cursor, the cursor's own stays
        {kRight + kRight, "AD", 15, 'O'},
        {"XYZ", "AD XYZ", 18, 'O'},
        {kLeft + kLeft + kLeft, "AD XYZ", 15, 'O'},
        {kF3, "XYZ", 12, 'O'},                 // everything left of the cursor
        {kBackspace, "XYZ", 12, 'O', 1},       // at x: beep
        {kF3, "XYZ", 12, 'O'},                 // at x: nothing to delete, no beep
        {kEnd + kRight + kRight + kRight + kRight, "XYZ", 19, 'O'},
        {kF4, "XYZ", 19, 'O', 1},              // at the end column: beep
        {kLeft + kLeft + kLeft + kLeft + kLeft + kDel, "XY", 14, 'O'},
        {kF1, "", 12, 'O'},                    // the whole field
        {kDel, "", 12, 'O'},
        {kEnter, "", 12, 'O'}},
       ""},
      {"delete at the end column blanks the last character",
       "ABCD", 4, 4,
       {{"", "ABCD", 15, 'O'},
        {kDel, "ABC", 15, 'O'},
        {kEnter, "ABC", 15, 'O'}},
       "ABC"},
      {"insert into a full field drops the last character",
       "ABCDEFGH", 8, 0x0100,
       {{"", "ABCDEFGH", 12, 'I'},
        {"X", "XABCDEFG", 13, 'I'},
        {kIns, "XABCDEFG", 13, 'O'},
        {"Y", "XYBCDEFG", 14, 'O'},
        {kEnd, "XYBCDEFG", 19, 'O'},
        {"Z", "XYBCDEFZ", 19, 'O'},            // at the end column: replaced, the cursor stays
        {kIns + "W", "XYBCDEFW", 19, 'I'},     // inserted at the end column: the old one falls off
        {kEnter, "XYBCDEFW", 19, 'I'}},
       "XYBCDEFW"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    EditAllowAllChars();
    EditSetCursorState(c.state);
    EXPECT_EQ(Run(c.text, c.width, c.steps), c.result);
  }
}

TEST_F(LineEditorTest, RefusedCharactersBeepAndChangeNothing) {
  Start();
  // Nothing allowed yet: every typed character is refused.
  EXPECT_EQ(Run("AB", 6,
                {{"", "AB", 12, 'O'},
                 {"x", "AB", 12, 'O', 1},
                 {"\xC3\xA4", "AB", 12, 'O', 1},  // ä
                 {kPgUp + "\x1B[15~", "AB", 12, 'O'},  // extended keys of no command: silent
                 {kEsc, "AB", 12, 'O'}}),
            "AB");
  EditAllowChar('1');
  EditAllowChar('2');
  EditAllowChar(0x84);
  EXPECT_TRUE(EditCharAllowed('1'));
  EXPECT_FALSE(EditCharAllowed('3'));
  EXPECT_EQ(Run("", 6,
                {{"", "", 12, 'O'},
                 {"1", "1", 13, 'O'},
                 {"3", "1", 13, 'O', 1},
                 {"2\xC3\xA4" "a2", "12\x84" "2", 16, 'O', 1},
                 {kEnter, "12\x84" "2", 16, 'O'}}),
            "12\x84" "2");
}

TEST_F(LineEditorTest, EscReturnsTheEditedTextAndNamesItsKey) {
  Start();
  EditAllowAllChars();
  std::uint8_t code = 0xEE;
  std::int16_t command = 99;
  EXPECT_EQ(EditLastExitKey(code, command), 0);  // before any edit: no key
  EXPECT_EQ(code, 0);
  EXPECT_EQ(command, 0);
  EXPECT_EQ(Run("ALT   ", 10, {{"", "ALT", 12, 'O'}, {"NEU", "NEU", 15, 'O'}, {kEsc, "NEU", 15, 'O'}}), "NEU");
  EXPECT_EQ(EditLastExitKey(code, command), kKeyChar);
  EXPECT_EQ(code, 27);
  EXPECT_EQ(command, kEditCancel);
  EXPECT_EQ(Run("A", 10, {{"", "A", 12, 'O'}, {kEnter, "A", 12, 'O'}}), "A");
  EXPECT_EQ(EditLastExitKey(code, command), kKeyChar);
  EXPECT_EQ(code, 13);
  EXPECT_EQ(command, kEditAccept);
}

TEST_F(LineEditorTest, CursorStateIsHandedToTheNextEdit) {
  Start();
  EditAllowAllChars();
  EditSetCursorState(0x0100);
  EXPECT_EQ(Run("ABCDEF", 12,
                {{"", "ABCDEF", 12, 'I'}, {kEnd + "G" + kLeft, "ABCDEFG", 18, 'I'}, {kEsc, "ABCDEFG", 18, 'I'}}),
            "ABCDEFG");
  const std::uint16_t state = EditGetCursorState();
  EXPECT_EQ(state, 263);  // position 7 + 256 for insert mode
  // Without handing it on, the next edit chooses its cursor, in overwrite.
  EXPECT_EQ(Run("ABCDEFG", 12, {{"", "ABCDEFG", 12, 'O'}, {kEnter, "ABCDEFG", 12, 'O'}}), "ABCDEFG");
  EXPECT_EQ(EditGetCursorState(), 1);
  EditSetCursorState(state);
  EXPECT_EQ(Run("ABCDEFG", 12, {{"", "ABCDEFG", 18, 'I'}, {"X", "ABCDEFXG", 19, 'I'}, {kEnter, "ABCDEFXG", 19, 'I'}}),
            "ABCDEFXG");
  EXPECT_EQ(EditGetCursorState(), 8 + 256);
}

TEST_F(LineEditorTest, AnyCharTypesControlCharactersAndShowsThemInTheirCells) {
  Start();
  // Ctrl-A and Ctrl-G are characters of the field (shown as their glyphs,
  // the bell's too, which must neither ring nor move the rest); Tab and
  // Backspace stay commands, Enter an exit key.
  EXPECT_EQ(Run("", 20,
                {{"", "", 12, 'O'},
                 {"\x01", "\x01", 13, 'O'},
                 {"\x07" "B", "\x01\x07" "B", 15, 'O'},
                 {kTab, "\x01\x07" "B", 23, 'O'},
                 {kBackspace, "\x01\x07" "B", 22, 'O'},
                 {kEnter, "\x01\x07" "B", 22, 'O'}},
                kFieldAttr, -1, true),
            "\x01\x07" "B");
  EXPECT_EQ(dev->bells, 0);
}

TEST_F(LineEditorTest, AltKeypadCharacterIsTypedEvenWhenItIsAnExitKey) {
  Start();
  EditAllowAllChars();
  std::string text = "AB";
  // Kind 3 (no scan code): typed, never a command or an exit key.
  dev->Key(13, 0);
  dev->Key(9, 0);
  dev->Key(0, 28);  // the keypad's Enter without its character: no key of the tables
  dev->Key(13, 28);
  EditField(kX, kY, kFieldAttr, 6, text);
  EXPECT_EQ(text, "\r\t");
  EXPECT_EQ(EditGetCursorState(), 3);
}

TEST_F(LineEditorTest, CursorCellAttributeAndTheCursorKindAfterTheEdit) {
  // Monochrome: a reverse field shows its cursor cell in normal video.
  Start(7);
  ASSERT_FALSE(vidColour);
  EditAllowAllChars();
  VidSetCursorKind(0);
  EXPECT_EQ(Run("AB", 5, {{"", "AB", 12, 'O'}, {kRight, "AB", 13, 'O'}, {kEnter, "AB", 13, 'O'}}, vidReverse, vidNormal),
            "AB");
  EXPECT_EQ(VidCursorKind(), 0);
  EXPECT_FALSE(pf::Con().CursorVisible());  // hidden again, as before the edit
  // Any other field attribute is its own cursor attribute.
  Start(7);
  VidSetCursorKind(2);
  EXPECT_EQ(Run("AB", 5, {{"", "AB", 12, 'O'}, {kEnter, "AB", 12, 'O'}}, vidHigh, vidHigh), "AB");
  EXPECT_EQ(VidCursorKind(), 2);
  // Colour: the field attribute, reverse or not.
  Start(3);
  ASSERT_TRUE(vidColour);
  VidSetCursorKind(1);
  EXPECT_EQ(Run("AB", 5, {{"", "AB", 12, 'O'}, {kEnter, "AB", 12, 'O'}}, vidReverse, vidReverse), "AB");
  EXPECT_EQ(VidCursorKind(), 1);
}

TEST_F(LineEditorTest, FieldOfNoWidthReturnsAtOnce) {
  Start();
  EditSetCursorState(3);
  const std::string before = dev->ScreenText();
  for (int w : {0, -1, -32768}) {
    std::string text = "  AB  ";
    EditField(kX, kY, kFieldAttr, static_cast<std::int16_t>(w), text);
    EXPECT_EQ(text, "  AB  ");
  }
  EXPECT_EQ(dev->ScreenText(), before);
  EXPECT_EQ(EditGetCursorState(), 1);
  // The start state still waits for the next edit.
  EXPECT_EQ(Run("ABCDE", 8, {{"", "ABCDE", 14, 'O'}, {kEnter, "ABCDE", 14, 'O'}}), "ABCDE");
}

TEST_F(LineEditorTest, FieldWiderThanAStringHoldsAString) {
  Start();
  EditAllowAllChars();
  std::string text = "A";
  // More keys than the keyboard buffer holds: in two parts.
  dev->TypeLater(kEnd + std::string(200, 'x'));
  dev->TypeLater(std::string(100, 'x') + kEnter);
  EditField(1, 1, kFieldAttr, 400, text);
  EXPECT_EQ(text, "A" + std::string(254, 'x'));
  EXPECT_EQ(EditGetCursorState(), 255);
}

TEST_F(LineEditorTest, FieldInAViewportTakesItsCoordinates) {
  Start();
  EditAllowAllChars();
  VportDefine(1, 10, 5, 60, 15);  // origin at screen column 10, row 5
  VportSelect(1);
  std::string text = "WORT";
  int waits = 0;
  dev->onWait = [&] {
    if (waits++ == 0) {
      EXPECT_EQ(pf::Con().CursorCol() + 1, 13);  // column 4 of the viewport
      EXPECT_EQ(pf::Con().CursorRow() + 1, 6);
      dev->Type(kEnd + "X");
    } else {
      EXPECT_EQ(pf::Con().CursorCol() + 1, 18);  // after the X typed behind the text
      dev->Type(kEnter);
    }
  };
  EditField(4, 2, kFieldAttr, 6, text);
  dev->onWait = nullptr;
  EXPECT_EQ(text, "WORTX");
  EXPECT_EQ(dev->Row(6), std::string(12, ' ') + "WORTX");
  EXPECT_EQ(pf::Con().AttrAt(13, 6), kFieldAttr);
  EXPECT_EQ(pf::Con().AttrAt(18, 6), kFieldAttr);
  EXPECT_EQ(pf::Con().AttrAt(19, 6), 0x07);
}

TEST_F(LineEditorTest, ReboundKeysDriveTheEdit) {
  Start();
  EditAllowAllChars();
  // Ctrl-S (19) as cursor left instead of Left, F2 as a second accept key.
  EditUnbindKey(kEditLeft);
  EditBindKey(kEditLeft, kKeyChar, 19);
  EditBindExitKey(kEditAccept, kKeyExtended, 60);
  EXPECT_EQ(Run("ABC", 6,
                {{"", "ABC", 12, 'O'},
                 {kEnd + "\x13", "ABC", 14, 'O'},
                 {kLeft, "ABC", 14, 'O'},  // unbound now, an extended key: ignored
                 {"\x1BOQ", "ABC", 14, 'O'}}),
            "ABC");
  std::uint8_t code = 0;
  std::int16_t command = 0;
  EXPECT_EQ(EditLastExitKey(code, command), kKeyExtended);
  EXPECT_EQ(code, 60);
  EXPECT_EQ(command, kEditAccept);
  // The slot is read when asked: cleared since, it names no key.
  EditClearExitKeys(kEditAccept);
  EXPECT_EQ(EditLastExitKey(code, command), 0);
  EXPECT_EQ(command, 0);
}


// Every key the line editor and the menu bind, in the form each terminal
// sends it, read through KeyRead: the key the tables name.
TEST_F(LineEditorTest, BoundKeysArriveFromEveryTerminal) {
  struct Case {
    const char* terminal;
    std::string bytes;
    std::int16_t kind;
    std::uint8_t code;
    std::int16_t command;  // editing command; 100 + n for exit command n; 0 for a key of the menu only
  };
  const std::vector<Case> cases = {
      {"xterm, VTE, kitty, tmux, screen", "\x1B[D", 2, 75, kEditLeft},
      {"xterm application mode, PuTTY", "\x1BOD", 2, 75, kEditLeft},
      {"xterm, VTE, kitty, tmux, screen", "\x1B[C", 2, 77, kEditRight},
      {"xterm application mode, PuTTY", "\x1BOC", 2, 77, kEditRight},
      {"xterm, VTE, kitty", "\x1B[H", 2, 71, kEditFieldStart},
      {"xterm application mode", "\x1BOH", 2, 71, kEditFieldStart},
      {"tmux, screen, Linux console, PuTTY", "\x1B[1~", 2, 71, kEditFieldStart},
      {"rxvt", "\x1B[7~", 2, 71, kEditFieldStart},
      {"xterm, VTE, kitty", "\x1B[F", 2, 79, kEditTextEnd},
      {"xterm application mode", "\x1BOF", 2, 79, kEditTextEnd},
      {"tmux, screen, Linux console, PuTTY", "\x1B[4~", 2, 79, kEditTextEnd},
      {"rxvt", "\x1B[8~", 2, 79, kEditTextEnd},
      {"xterm, VTE, kitty, tmux", "\x1B[1;5D", 2, 115, kEditWordLeft},
      {"rxvt", "\x1BOd", 2, 115, kEditWordLeft},
      {"xterm, VTE, kitty, tmux", "\x1B[1;5C", 2, 116, kEditWordRight},
      {"rxvt", "\x1BOc", 2, 116, kEditWordRight},
      {"every terminal", "\t", 1, 9, kEditTabRight},
      {"xterm, VTE, kitty, tmux, screen, rxvt, PuTTY", "\x1B[Z", 2, 15, kEditTabLeft},
      {"Linux console", "\x1B\t", 2, 15, kEditTabLeft},
      {"every terminal", "\x1B[3~", 2, 83, kEditDeleteAt},
      {"most terminals", "\x7F", 1, 8, kEditDeleteBack},
      {"some terminals", "\b", 1, 8, kEditDeleteBack},
      {"xterm, VTE, kitty, tmux, screen", "\x1BOR", 2, 61, kEditDeleteBefore},
      {"rxvt, PuTTY", "\x1B[13~", 2, 61, kEditDeleteBefore},
      {"Linux console", "\x1B[[C", 2, 61, kEditDeleteBefore},
      {"xterm, VTE, kitty, tmux, screen", "\x1BOS", 2, 62, kEditDeleteAfter},
      {"rxvt, PuTTY", "\x1B[14~", 2, 62, kEditDeleteAfter},
      {"Linux console", "\x1B[[D", 2, 62, kEditDeleteAfter},
      {"xterm, VTE, kitty, tmux, screen", "\x1BOP", 2, 59, kEditClearField},
      {"rxvt, PuTTY", "\x1B[11~", 2, 59, kEditClearField},
      {"Linux console", "\x1B[[A", 2, 59, kEditClearField},
      {"every terminal", "\x1B[2~", 2, 82, kEditToggleInsert},
      {"every terminal", "\r", 1, 13, 100 + kEditAccept},
      {"raw mode LF", "\n", 1, 13, 100 + kEditAccept},
      {"every terminal", "\x1B", 1, 27, 100 + kEditCancel},
      {"xterm, VTE, kitty, tmux", "\x1B[1;5H", 2, 119, 0},
      {"rxvt", "\x1B[7^", 2, 119, 0},
      {"xterm, VTE, kitty, tmux", "\x1B[1;5F", 2, 117, 0},
      {"rxvt", "\x1B[8^", 2, 117, 0},
      {"xterm, VTE, kitty, tmux", "\x1B[5~", 2, 73, 0},
      {"xterm, VTE, kitty, tmux", "\x1B[6~", 2, 81, 0},
      // The numeric keypad: digits in normal keypad mode, SS3 forms in
      // application keypad mode (the keypad's own scan codes).
      {"keypad, normal mode", "2", 1, '2', 0},
      {"keypad, application mode", "\x1BOr", 1, '2', 0},
      {"keypad, application mode", "\x1BOx", 1, '8', 0},
  };
  for (const Case& c : cases) {
    Start();
    dev->Type(c.bytes);
    std::uint8_t code = 0;
    const std::int16_t kind = KeyRead(code);
    EXPECT_EQ(kind, c.kind) << c.terminal << ": " << Printable(c.bytes);
    EXPECT_EQ(code, c.code) << c.terminal << ": " << Printable(c.bytes);
    std::int16_t slot = 0;
    const std::int16_t exit = EditFindExitKey(kind, code, slot);
    EXPECT_EQ(exit != 0 ? 100 + exit : EditKeyCommand(kind, code), c.command) << c.terminal << ": " << Printable(c.bytes);
    EXPECT_EQ(KeyRead(code), kKeyNone) << c.terminal << ": one key only, " << Printable(c.bytes);
  }
}

struct Key {
  std::int16_t kind;
  std::uint8_t code;
};

TEST(LineEditorKeys, DefaultCommandAndExitKeys) {
  EditInit();
  const std::vector<std::pair<Key, std::int16_t>> commands = {
      {{2, 75}, 1}, {{2, 77}, 2}, {{2, 71}, 3}, {{2, 79}, 4},  {{2, 115}, 5}, {{2, 116}, 6}, {{1, 9}, 7},
      {{2, 15}, 8}, {{2, 83}, 9}, {{1, 8}, 10}, {{2, 61}, 11}, {{2, 62}, 12}, {{2, 59}, 13}, {{2, 82}, 14},
      {{1, 13}, 0}, {{1, 27}, 0}, {{2, 72}, 0}, {{3, 9}, 0},   {{0, 0}, 0},
  };
  for (const auto& [k, want] : commands) {
    EXPECT_EQ(EditKeyCommand(k.kind, k.code), want) << k.kind << "," << int(k.code);
  }
  std::int16_t slot = -1;
  EXPECT_EQ(EditFindExitKey(1, 13, slot), kEditAccept);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(EditFindExitKey(1, 27, slot), kEditCancel);
  EXPECT_EQ(slot, 2);
  slot = -1;
  EXPECT_EQ(EditFindExitKey(2, 28, slot), 0);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(EditGetCursorState(), 1);
}

TEST(LineEditorKeys, BindingRules) {
  struct Case {
    const char* name;
    void (*act)();
    std::int16_t command;  // what EditKeyCommand(kind, code) must give afterwards
    Key key;
    std::int16_t exit;  // what EditFindExitKey must give
  };
  const std::vector<Case> cases = {
      {"bind a free key", [] { EditBindKey(kEditLeft, 1, 's'); }, kEditLeft, {1, 's'}, 0},
      {"the command's old key is gone", [] { EditBindKey(kEditLeft, 1, 's'); }, 0, {2, 75}, 0},
      {"an exit key is not bound", [] { EditBindKey(kEditLeft, 1, 13); }, 0, {1, 13}, kEditAccept},
      {"a key of another command is not bound", [] { EditBindKey(kEditLeft, 2, 77); }, kEditRight, {2, 77}, 0},
      {"command 0", [] { EditBindKey(0, 1, 's'); }, 0, {1, 's'}, 0},
      {"command 15", [] { EditBindKey(15, 1, 's'); }, 0, {1, 's'}, 0},
      {"kind 0", [] { EditBindKey(kEditLeft, 0, 's'); }, kEditLeft, {2, 75}, 0},
      {"kind 4", [] { EditBindKey(kEditLeft, 4, 's'); }, 0, {4, 's'}, 0},
      {"kind 3 is a kind", [] { EditBindKey(kEditLeft, 3, 's'); }, kEditLeft, {3, 's'}, 0},
      {"unbind", [] { EditUnbindKey(kEditRight); }, 0, {2, 77}, 0},
      {"unbind 15: nothing", [] { EditUnbindKey(15); }, kEditRight, {2, 77}, 0},
      {"clear all", [] { EditClearKeys(); }, 0, {2, 82}, 0},
      {"exit key: a free key", [] { EditBindExitKey(kEditCancel, 2, 60); }, 0, {2, 60}, kEditCancel},
      {"exit key: a command's key is refused", [] { EditBindExitKey(kEditCancel, 2, 59); }, kEditClearField, {2, 59}, 0},
      {"exit key: already an exit key", [] { EditBindExitKey(kEditCancel, 1, 13); }, 0, {1, 13}, kEditAccept},
      {"exit key: command 3", [] { EditBindExitKey(3, 2, 60); }, 0, {2, 60}, 0},
      {"exit key: kind 0", [] { EditBindExitKey(kEditAccept, 0, 60); }, 0, {0, 60}, 0},
      {"clear accept keys", [] { EditClearExitKeys(kEditAccept); }, 0, {1, 13}, 0},
      {"clearing accept keeps cancel", [] { EditClearExitKeys(kEditAccept); }, 0, {1, 27}, kEditCancel},
      {"clear command 0: nothing", [] { EditClearExitKeys(0); }, 0, {1, 13}, kEditAccept},
      {"defaults after every kind of change",
       [] {
         EditUnbindKey(kEditClearField);
         EditBindExitKey(kEditAccept, 2, 59);  // F1 as accept
         EditBindKey(kEditLeft, 1, 's');
         EditDefaultKeys();
       },
       kEditClearField, {2, 59}, 0},
  };
  for (const Case& c : cases) {
    EditInit();
    c.act();
    std::int16_t slot = 0;
    EXPECT_EQ(EditKeyCommand(c.key.kind, c.key.code), c.command) << c.name;
    EXPECT_EQ(EditFindExitKey(c.key.kind, c.key.code, slot), c.exit) << c.name;
  }
  // After the defaults every command has its key back.
  EditInit();
  EditBindExitKey(kEditAccept, 2, 100);
  EditDefaultKeys();
  std::int16_t slot = 0;
  EXPECT_EQ(EditFindExitKey(2, 100, slot), 0);
  EXPECT_EQ(EditKeyCommand(2, 75), kEditLeft);
}

TEST(LineEditorKeys, ExitTableHoldsFifteenKeysAndClearsStraySlots) {
  EditInit();
  // Enter and Esc hold slots 1 and 2; 13 more fit.
  for (std::uint8_t c = 'a'; c < 'a' + 13; ++c) EditBindExitKey(kEditAccept, 1, c);
  std::int16_t slot = 0;
  EXPECT_EQ(EditFindExitKey(1, 'a' + 12, slot), kEditAccept);
  EXPECT_EQ(slot, 15);
  EditBindExitKey(kEditCancel, 1, 'z');
  EXPECT_EQ(EditFindExitKey(1, 'z', slot), 0);  // full
  EditClearExitKeys(kEditCancel);
  EXPECT_EQ(EditFindExitKey(1, 27, slot), 0);
  EXPECT_EQ(EditFindExitKey(1, 13, slot), kEditAccept);
  EditBindExitKey(kEditCancel, 1, 'z');  // slot 2 is free again
  EXPECT_EQ(EditFindExitKey(1, 'z', slot), kEditCancel);
  EXPECT_EQ(slot, 2);
}

TEST(LineEditorBits, TestAndSetOneBitOfAWord) {
  struct Case {
    std::uint16_t word;
    std::int16_t n;
    bool set;
    std::uint16_t after;  // after BitSet
  };
  const std::vector<Case> cases = {
      {0x0000, 0, false, 0x0001}, {0x0001, 0, true, 0x0001}, {0x8000, 15, true, 0x8000},
      {0x7FFF, 15, false, 0xFFFF}, {0x0010, 4, true, 0x0010}, {0x0010, 3, false, 0x0018},
      {0xFFFF, 16, false, 0xFFFF}, {0x0001, -1, false, 0x0001},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitTest(c.word, c.n), c.set) << c.word << " bit " << c.n;
    std::uint16_t w = c.word;
    BitSet(w, c.n);
    EXPECT_EQ(w, c.after) << c.word << " bit " << c.n;
  }
}

TEST(LineEditorBits, AllowedSetIsOneBitPerCharacter) {
  EditInit();
  for (int ch = 0; ch < 256; ++ch) ASSERT_FALSE(EditCharAllowed(static_cast<std::uint8_t>(ch)));
  EditAllowChar(0);
  EditAllowChar('A');   // 65: word 4, bit 1
  EditAllowChar(0xFF);  // word 15, bit 15
  EXPECT_EQ(EditAllowed[0], 0x0001);
  EXPECT_EQ(EditAllowed[4], 0x0002);
  EXPECT_EQ(EditAllowed[15], 0x8000);
  EXPECT_FALSE(EditCharAllowed('B'));
  EditAllowAllChars();
  for (std::uint16_t w : EditAllowed) EXPECT_EQ(w, 0xFFFF);
  EditDefaultKeys();  // keys only: the set keeps its bits
  EXPECT_TRUE(EditCharAllowed('B'));
}

}  // namespace
}  // namespace qz
