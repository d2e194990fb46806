#include "screen/line_editor.h"

#include <algorithm>

#include "common/str.h"
#include "platform/console/scan_codes.h"
#include "screen/key_table.h"
#include "screen/keyboard.h"
#include "screen/video.h"

namespace qz {

std::array<std::uint16_t, 16> EditAllowed{};

namespace {

namespace pf = qz::platform;

constexpr std::uint8_t kScanF3 = pf::kScanF1 + 2;
constexpr std::uint8_t kScanF4 = pf::kScanF1 + 3;

constexpr int kTabStep = 8;
constexpr std::int16_t kBeepLow = 2;
constexpr std::int16_t kCursorUnderline = 1;
constexpr std::int16_t kCursorBlock = 2;

// Default keys of commands 1 to 14.
constexpr std::array<KeyEvent, kEditCommandCount> kDefaultKeys = {{
    {kKeyExtended, pf::kScanLeft},
    {kKeyExtended, pf::kScanRight},
    {kKeyExtended, pf::kScanHome},
    {kKeyExtended, pf::kScanEnd},
    {kKeyExtended, pf::kScanCtrlLeft},
    {kKeyExtended, pf::kScanCtrlRight},
    {kKeyChar, pf::kCharTab},
    {kKeyExtended, pf::kScanTab},  // Shift-Tab
    {kKeyExtended, pf::kScanDel},
    {kKeyChar, pf::kCharBackspace},
    {kKeyExtended, kScanF3},
    {kKeyExtended, kScanF4},
    {kKeyExtended, pf::kScanF1},
    {kKeyExtended, pf::kScanIns},
}};

KeyTable<kEditCommandCount, kEditExitSlots> editKeys(kEditAccept, kEditCancel);
std::uint16_t editStartState = 0;
std::uint16_t editEndState = 1;
std::int16_t editExitIndex = 0;

// The bytes the console output acts on instead of showing them.
bool IsConsoleControl(char c) { return c == '\a' || c == '\b' || c == '\n' || c == '\r'; }

// Draws the field's text. The console output would act on BEL, BS, LF and
// CR (ring, step back, move to the next row, to column 1) and so write the
// rest of the field elsewhere; those characters go into their cells as
// glyphs instead, as every other character of the field.
void DrawField(int x, int y, std::uint16_t attr, const std::string& work) {
  if (std::none_of(work.begin(), work.end(), IsConsoleControl)) {
    VidWrite(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), attr, work);
    return;
  }
  std::string shown = work;
  std::replace_if(shown.begin(), shown.end(), IsConsoleControl, ' ');
  VidWrite(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), attr, shown);
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (IsConsoleControl(work[i])) {
      VidPutChar(static_cast<std::int16_t>(x + static_cast<int>(i)), static_cast<std::int16_t>(y), attr,
                 static_cast<std::uint8_t>(work[i]));
    }
  }
}

// One edit's working state.
struct Edit {
  int x = 0;
  int y = 0;
  int width = 0;
  int endColumn = 0;
  int cursor = 0;  // screen column of the viewport, x .. endColumn
  bool insert = false;
  std::string work;  // exactly width characters

  int Pos() const { return cursor - x + 1; }
};

void Beep() { VidBeep(kBeepLow); }

// The editing command of the key, carried out; false when the key is none.
bool EditCommand(Edit& e, std::int16_t kind, std::uint8_t code) {
  const std::int16_t command = EditKeyCommand(kind, code);
  switch (command) {
    case 0: return false;
    case kEditLeft:
      if (e.cursor > e.x) {
        --e.cursor;
      } else {
        Beep();
      }
      break;
    case kEditRight:
      if (e.cursor < e.endColumn) {
        ++e.cursor;
      } else {
        Beep();
      }
      break;
    case kEditFieldStart: e.cursor = e.x; break;
    case kEditTextEnd: {
      // The column after the last non-blank character; the end column
      // when that character stands there; x for a blank field.
      const int p = StrScanNonBlank(e.work, -1, e.width);
      e.cursor = e.x + p - 1;
      if (e.cursor < e.endColumn) ++e.cursor;
      break;
    }
    case kEditWordLeft: e.cursor = e.x + StrWordJump(e.work, -1, e.Pos()) - 1; break;
    case kEditWordRight: e.cursor = e.x + StrWordJump(e.work, 1, e.Pos()) - 1; break;
    case kEditTabRight: e.cursor = std::min(e.cursor + kTabStep, e.endColumn); break;
    case kEditTabLeft: e.cursor = std::max(e.cursor - kTabStep, e.x); break;
    case kEditDeleteAt: StrDeleteKeep(e.work, e.Pos(), 1); break;
    case kEditDeleteBack:
      if (e.cursor > e.x) {
        --e.cursor;
        StrDeleteKeep(e.work, e.Pos(), 1);
      } else {
        Beep();
      }
      break;
    case kEditDeleteBefore:
      StrDeleteKeep(e.work, 1, e.cursor - e.x);
      e.cursor = e.x;
      break;
    case kEditDeleteAfter:
      if (e.cursor < e.endColumn) {
        StrDeleteKeep(e.work, e.Pos() + 1, e.endColumn - e.cursor);
      } else {
        Beep();
      }
      break;
    case kEditClearField:
      StrDeleteKeep(e.work, 1, e.width);
      e.cursor = e.x;
      break;
    case kEditToggleInsert: e.insert = !e.insert; break;
    default: break;
  }
  return true;
}

// Whether the key is an exit key; if so the edit's result goes to the caller.
bool EditCheckExit(const Edit& e, std::int16_t kind, std::uint8_t code, std::string& text) {
  std::int16_t slot = 0;
  const std::int16_t command = EditFindExitKey(kind, code, slot);
  if (!editKeys.IsExit(command)) return false;
  editExitIndex = slot;
  text = e.work;
  return true;
}

void EditTypeChar(Edit& e, std::uint8_t ch) {
  if (!EditCharAllowed(ch)) {
    Beep();
    return;
  }
  if (e.insert) {
    StrInsertKeep(std::string(1, static_cast<char>(ch)), e.work, e.Pos());
  } else {
    e.work[static_cast<std::size_t>(e.Pos() - 1)] = static_cast<char>(ch);
  }
  if (e.cursor < e.endColumn) ++e.cursor;
}

}  // namespace

void EditInit() {
  EditAllowed.fill(0);
  editExitIndex = 0;
  EditDefaultKeys();
}

void EditField(std::int16_t x, std::int16_t y, std::uint16_t attr, std::int16_t width, std::string& text) {
  if (width <= 0) return;
  Edit e;
  e.x = x;
  e.y = y;
  // No string holds more than 255 characters, so neither does a field.
  e.width = std::min<int>(width, kMaxStr);
  e.endColumn = e.x + e.width - 1;
  const std::int16_t callerCursorKind = VidCursorKind();

  const int startPos = editStartState & 0xFF;
  if (startPos != 0) {
    e.cursor = std::min(e.x + startPos - 1, e.endColumn);
  } else {
    // On the first non-blank character of the text as passed in; a text
    // longer than the field may have it beyond the end column.
    const int q = StrScanNonBlank(text, 1, 1);
    e.cursor = q == 0 ? e.x : std::min(e.x + q - 1, e.endColumn);
  }
  e.insert = (editStartState >> 8) != 0;
  StrSetLength(text, e.width);
  e.work = text;

  const std::uint16_t cursorAttr = (!vidColour && attr == vidReverse) ? vidNormal : attr;
  const auto row = static_cast<std::int16_t>(e.y);

  for (bool done = false; !done;) {
    DrawField(e.x, e.y, attr, e.work);
    const auto col = static_cast<std::int16_t>(e.cursor);
    VidGotoXY(col, row);
    VidSetCursorKind(e.insert ? kCursorBlock : kCursorUnderline);
    VidPutChar(col, row, cursorAttr, static_cast<std::uint8_t>(e.work[static_cast<std::size_t>(e.Pos() - 1)]));

    std::uint8_t code = 0;
    const std::int16_t kind = KeyWait(code);
    switch (kind) {
      case kKeyChar:
        if (!EditCommand(e, kind, code)) {
          done = EditCheckExit(e, kind, code, text);
          if (!done) EditTypeChar(e, code);
        }
        break;
      case kKeyExtended:
        if (!EditCommand(e, kind, code)) done = EditCheckExit(e, kind, code, text);
        break;
      case kKeyAltChar: EditTypeChar(e, code); break;
      default: break;  // a pushed-back key of no known kind
    }
  }

  DrawField(e.x, e.y, attr, e.work);
  VidSetCursorKind(callerCursorKind);
  StrTrimRight(text);
  editStartState = 0;
  editEndState = static_cast<std::uint16_t>(e.Pos() + (e.insert ? 256 : 0));
}

void EditFieldAnyChar(std::int16_t x, std::int16_t y, std::uint16_t attr, std::int16_t width, std::string& text) {
  EditAllowAllChars();
  EditField(x, y, attr, width, text);
}

std::int16_t EditLastExitKey(std::uint8_t& code, std::int16_t& command) {
  if (editExitIndex < 1 || editExitIndex > kEditExitSlots) {
    code = 0;
    command = 0;
    return kKeyNone;
  }
  const ExitKey& s = editKeys.ExitSlot(static_cast<std::size_t>(editExitIndex));
  code = s.key.code;
  command = s.command;
  return s.key.kind;
}

std::uint16_t EditGetCursorState() { return editEndState; }
void EditSetCursorState(std::uint16_t state) { editStartState = state; }

void EditAllowChar(std::uint8_t ch) { BitSet(EditAllowed[ch / 16], static_cast<std::int16_t>(ch % 16)); }

void EditAllowAllChars() {
  for (int ch = 0; ch < 256; ++ch) EditAllowChar(static_cast<std::uint8_t>(ch));
}

bool EditCharAllowed(std::uint8_t ch) { return BitTest(EditAllowed[ch / 16], static_cast<std::int16_t>(ch % 16)); }

void EditBindKey(std::int16_t command, std::int16_t kind, std::uint8_t code) { editKeys.Bind(command, {kind, code}); }
void EditUnbindKey(std::int16_t command) { editKeys.Unbind(command); }
void EditClearKeys() { editKeys.ClearCommands(); }

void EditBindExitKey(std::int16_t command, std::int16_t kind, std::uint8_t code) {
  editKeys.BindExit(command, {kind, code});
}

void EditClearExitKeys(std::int16_t command) { editKeys.ClearExits(command); }

std::int16_t EditKeyCommand(std::int16_t kind, std::uint8_t code) { return editKeys.Command({kind, code}); }

std::int16_t EditFindExitKey(std::int16_t kind, std::uint8_t code, std::int16_t& slot) {
  return editKeys.Exit({kind, code}, slot);
}

void EditDefaultKeys() {
  editKeys.SetDefaults(kDefaultKeys, {kKeyChar, pf::kCharEnter}, {kKeyChar, pf::kCharEsc});
  editStartState = 0;
  editEndState = 1;
}

bool BitTest(std::uint16_t word, std::int16_t n) {
  if (n < 0 || n > 15) return false;
  return (word >> n) & 1U;
}

void BitSet(std::uint16_t& word, std::int16_t n) {
  if (n < 0 || n > 15) return;
  word = static_cast<std::uint16_t>(word | (1U << n));
}

}  // namespace qz
