#include "screen/line_editor.h"

#include <algorithm>

#include "common/str.h"
#include "platform/console/scan_codes.h"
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

struct EditKey {
  std::int16_t kind = 0;  // 0: unbound
  std::uint8_t code = 0;
};

struct EditExitSlot {
  std::int16_t command = 0;  // 0: free slot
  std::int16_t kind = 0;
  std::uint8_t code = 0;
};

// Default keys of commands 1 to 14.
constexpr std::array<EditKey, kEditCommandCount> kDefaultKeys = {{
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

std::array<EditKey, kEditCommandCount + 1> editKeys;          // slots 1..14
std::array<EditExitSlot, kEditExitSlots + 1> editExitKeys;    // slots 1..15
std::uint16_t editStartState = 0;
std::uint16_t editEndState = 1;
std::int16_t editExitIndex = 0;

bool ValidKind(std::int16_t kind) { return kind >= kKeyChar && kind <= kKeyAltChar; }
bool ValidExit(std::int16_t command) { return command == kEditAccept || command == kEditCancel; }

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
  if (!ValidExit(command)) return false;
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
  editExitKeys.fill(EditExitSlot{});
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
  const EditExitSlot& s = editExitKeys[static_cast<std::size_t>(editExitIndex)];
  code = s.code;
  command = s.command;
  return s.kind;
}

std::uint16_t EditGetCursorState() { return editEndState; }
void EditSetCursorState(std::uint16_t state) { editStartState = state; }

void EditAllowChar(std::uint8_t ch) { BitSet(EditAllowed[ch / 16], static_cast<std::int16_t>(ch % 16)); }

void EditAllowAllChars() {
  for (int ch = 0; ch < 256; ++ch) EditAllowChar(static_cast<std::uint8_t>(ch));
}

bool EditCharAllowed(std::uint8_t ch) { return BitTest(EditAllowed[ch / 16], static_cast<std::int16_t>(ch % 16)); }

void EditBindKey(std::int16_t command, std::int16_t kind, std::uint8_t code) {
  if (command < 1 || command > kEditCommandCount || !ValidKind(kind)) return;
  std::int16_t slot = 0;
  if (EditFindExitKey(kind, code, slot) != 0 || EditKeyCommand(kind, code) != 0) return;
  editKeys[static_cast<std::size_t>(command)] = {kind, code};
}

void EditUnbindKey(std::int16_t command) {
  if (command < 1 || command > kEditCommandCount) return;
  editKeys[static_cast<std::size_t>(command)] = EditKey{};
}

void EditClearKeys() { editKeys.fill(EditKey{}); }

void EditBindExitKey(std::int16_t command, std::int16_t kind, std::uint8_t code) {
  if (!ValidExit(command) || !ValidKind(kind)) return;
  std::int16_t slot = 0;
  if (EditKeyCommand(kind, code) != 0 || EditFindExitKey(kind, code, slot) != 0) return;
  for (std::size_t i = 1; i <= kEditExitSlots; ++i) {
    if (editExitKeys[i].command == 0) {
      editExitKeys[i] = {command, kind, code};
      return;
    }
  }
}

void EditClearExitKeys(std::int16_t command) {
  if (!ValidExit(command)) return;
  for (std::size_t i = 1; i <= kEditExitSlots; ++i) {
    EditExitSlot& s = editExitKeys[i];
    if (s.command == command || !ValidExit(s.command)) s = EditExitSlot{};
  }
}

std::int16_t EditKeyCommand(std::int16_t kind, std::uint8_t code) {
  if (kind == kKeyNone) return 0;  // an unbound slot holds no key
  for (std::int16_t n = 1; n <= kEditCommandCount; ++n) {
    const EditKey& k = editKeys[static_cast<std::size_t>(n)];
    if (k.kind == kind && k.code == code) return n;
  }
  return 0;
}

std::int16_t EditFindExitKey(std::int16_t kind, std::uint8_t code, std::int16_t& slot) {
  for (std::int16_t i = 1; i <= kEditExitSlots; ++i) {
    const EditExitSlot& s = editExitKeys[static_cast<std::size_t>(i)];
    if (s.command != 0 && s.kind == kind && s.code == code) {
      slot = i;
      return s.command;
    }
  }
  return 0;
}

void EditDefaultKeys() {
  EditClearKeys();
  // Stored directly rather than through EditBindKey, whose rule would
  // refuse a default key that an earlier binding made an exit key.
  for (std::size_t n = 1; n <= kEditCommandCount; ++n) editKeys[n] = kDefaultKeys[n - 1];
  EditClearExitKeys(kEditAccept);
  EditClearExitKeys(kEditCancel);
  EditBindExitKey(kEditAccept, kKeyChar, pf::kCharEnter);
  EditBindExitKey(kEditCancel, kKeyChar, pf::kCharEsc);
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
