#include "screen/menu.h"

#include <algorithm>
#include <new>

#include "platform/console/pc_keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/host/sys/heap.h"
#include "screen/key_table.h"
#include "screen/keyboard.h"
#include "screen/video.h"

namespace qz {

bool MenuNoWrap = true;
std::uint8_t MenuUpMark = 30;    // the up triangle of code page 437
std::uint8_t MenuDownMark = 31;  // the down triangle

namespace {

namespace pf = qz::platform;

// The default keys of commands 1 to 12, all extended keys, by their scan
// codes; 0 leaves the reserved 9 and 10 unbound.
constexpr std::array<std::uint8_t, kMenuNavSlots> kDefaultScanCodes = {
    pf::kScanDown,     pf::kScanUp,      pf::kScanHome, pf::kScanEnd, pf::kScanPgUp,  pf::kScanPgDn,
    pf::kScanCtrlHome, pf::kScanCtrlEnd, 0,             0,            pf::kScanRight, pf::kScanLeft,
};

// The cursor keys of the numeric keypad by the character they type.
struct KeypadKey {
  char ch;
  std::uint8_t scanCode;
};
constexpr std::array<KeypadKey, 10> kKeypad = {{
    {'1', pf::kScanEnd},
    {'2', pf::kScanDown},
    {'3', pf::kScanPgDn},
    {'4', pf::kScanLeft},
    {'6', pf::kScanRight},
    {'7', pf::kScanHome},
    {'8', pf::kScanUp},
    {'9', pf::kScanPgUp},
    {'0', pf::kScanIns},
    {'.', pf::kScanDel},
}};

KeyEvent ReadKeypad(KeyEvent key) {
  MenuKeypadToCursor(key.kind, key.code);
  return key;
}

// Keys are looked up as the keypad gives them with NumLock on.
KeyTable<kMenuNavSlots, kMenuExitSlots> menuKeys(kMenuAccept, kMenuCancel, ReadKeypad);
KeyEvent menuLastKey;

// Follows next (n > 0) or prev (n < 0) up to |n| times, stopping on the
// last or the first item, in a ring too.
MenuItem* MenuStep(const Menu& m, MenuItem* item, int n) {
  for (; n > 0 && item != m.last; --n) item = item->next;
  for (; n < 0 && item != m.first; ++n) item = item->prev;
  return item;
}

class MenuPainter {
 public:
  MenuPainter(const Menu& m, std::int16_t x, std::int16_t y) : m_(m), x_(x), y_(y) {}

  void Item(const MenuItem* item, std::uint16_t attr) const {
    VidWrite(x_, static_cast<std::int16_t>(y_ + item->number - m_.top->number), attr, item->Text());
  }

  // top to bottom, the current item in the select attribute.
  void Items() const {
    for (const MenuItem* it = m_.top;; it = it->next) {
      Item(it, it == m_.current ? m_.selectAttr : m_.normalAttr);
      if (it == m_.bottom || it == m_.last) break;
    }
  }

  // The marks stand one column right of the current item's text.
  void Marks() const {
    const auto col = static_cast<std::int16_t>(x_ + static_cast<int>(m_.current->length) + 1);
    const char up = m_.top != m_.first ? static_cast<char>(MenuUpMark) : ' ';
    const char down = m_.bottom != m_.last ? static_cast<char>(MenuDownMark) : ' ';
    VidWrite(col, y_, m_.normalAttr, std::string_view(&up, 1));
    VidWrite(col, static_cast<std::int16_t>(y_ + m_.rows - 1), m_.normalAttr, std::string_view(&down, 1));
  }

 private:
  const Menu& m_;
  std::int16_t x_;
  std::int16_t y_;
};

// Carries out a navigation command on the menu's window and its current
// item; true when the window has to be drawn again.
bool Navigate(Menu& m, std::int16_t command, bool allFit) {
  const int rows = m.rows;
  MenuItem*& cur = m.current;
  switch (command) {
    case kMenuNext:
      if (cur != m.bottom) {
        cur = cur->next;
      } else if (cur != m.last) {
        m.top = m.top->next;
        m.bottom = m.bottom->next;
        cur = cur->next;
        return true;
      } else if (allFit && !MenuNoWrap) {
        cur = cur->next;  // the ring leads to the first item
      }
      return false;
    case kMenuPrevious:
      if (cur != m.top) {
        cur = cur->prev;
      } else if (cur != m.first) {
        m.top = m.top->prev;
        m.bottom = m.bottom->prev;
        cur = cur->prev;
        return true;
      } else if (allFit && !MenuNoWrap) {
        cur = cur->prev;
      }
      return false;
    case kMenuFirstVisible: cur = m.top; return false;
    case kMenuLastVisible: cur = m.bottom; return false;
    case kMenuPageUp:
    case kMenuPageDown: {
      const int offset = cur->number - m.top->number;
      if (command == kMenuPageUp) {
        m.top = MenuStep(m, m.top, -rows);
        m.bottom = MenuStep(m, m.top, rows - 1);
      } else {
        m.bottom = MenuStep(m, m.bottom, rows);
        m.top = MenuStep(m, m.bottom, -(rows - 1));
      }
      MenuItem* next = MenuStep(m, m.top, offset);
      // At an end the page stays; the highlight goes to that end of it.
      if (next == cur) next = command == kMenuPageUp ? m.top : m.bottom;
      cur = next;
      return true;
    }
    case kMenuFirst:
      m.top = m.first;
      m.bottom = MenuStep(m, m.first, rows - 1);
      cur = m.first;
      return true;
    case kMenuLast:
      m.bottom = m.last;
      m.top = MenuStep(m, m.last, -(rows - 1));
      cur = m.last;
      return true;
    default: return false;  // Right, Left, the reserved ones, unbound keys
  }
}

}  // namespace

void MenuInit() {
  MenuNoWrap = true;
  MenuUpMark = 30;
  MenuDownMark = 31;
  menuLastKey = {};
  MenuDefaultKeys();
}

void MenuCreate(Menu*& menu, std::uint16_t normalAttr, std::uint16_t selectAttr, std::int16_t rows,
                const MenuStrings& items) {
  menu = nullptr;
  // A menu needs a row to show its current item in.
  if (rows < 1 || rows > kMenuMaxRows) return;
  std::size_t n = kMenuStringCount;
  while (n > 0 && items[n - 1].empty()) --n;
  if (n == 0) return;

  const std::size_t bytes = sizeof(Menu) + n * sizeof(MenuItem);
  if (!pf::HeapTake(bytes)) return;
  std::unique_ptr<Menu> m(new (std::nothrow) Menu);
  if (m) m->items.reset(new (std::nothrow) MenuItem[n]);
  if (!m || !m->items) {
    pf::HeapGive(bytes);
    return;
  }
  m->heapBytes = bytes;
  m->normalAttr = normalAttr;
  m->selectAttr = selectAttr;
  m->rows = rows;

  MenuItem* const item = m->items.get();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& s = items[i];
    item[i].length = static_cast<std::uint8_t>(std::min(s.size(), kMenuTextMax));
    std::copy_n(s.data(), item[i].length, item[i].chars.data());
    item[i].number = static_cast<std::int16_t>(i + 1);
    item[i].prev = i > 0 ? &item[i - 1] : &item[0];
    item[i].next = i + 1 < n ? &item[i + 1] : &item[i];
  }
  m->first = &item[0];
  m->last = &item[n - 1];
  m->top = m->current = m->first;
  m->bottom = MenuStep(*m, m->first, rows - 1);
  if (!MenuNoWrap) {
    m->first->prev = m->last;
    m->last->next = m->first;
  }
  menu = m.release();
}

std::int16_t MenuSelect(Menu* menu, std::int16_t x, std::int16_t y, std::int16_t start) {
  if (!menu) return 0;
  Menu& m = *menu;
  const std::int16_t count = m.last->number;
  const bool allFit = m.rows == count;
  if (start < 0 || start > count) start = 0;
  if (start != 0) {
    MenuItem* const item = MenuStep(m, m.first, start - 1);
    if (m.top->number <= start && start <= m.bottom->number) {
      m.current = item;
    } else if (start < m.rows) {
      m.top = item;
      m.bottom = MenuStep(m, m.top, m.rows - 1);
      m.current = m.top;
    } else {
      m.bottom = item;
      m.top = MenuStep(m, m.bottom, -(m.rows - 1));
      m.current = m.bottom;
    }
  }

  // The menu's current item follows the highlight at every key.
  const MenuPainter paint(m, x, y);
  if (!allFit) paint.Marks();
  paint.Items();
  bool redraw = false;
  for (;;) {
    if (redraw && !allFit) {
      paint.Items();
      paint.Marks();
    } else {
      paint.Item(m.current, m.selectAttr);
    }
    redraw = false;
    std::uint8_t code = 0;
    const std::int16_t kind = KeyWait(code);
    menuLastKey = {kind, code};
    const std::int16_t command = MenuKeyCommand(kind, code);
    if (menuKeys.IsExit(command)) break;
    paint.Item(m.current, m.normalAttr);
    redraw = Navigate(m, command, allFit);
  }
  return m.current->number;
}

std::int16_t MenuLastKey(std::uint8_t& code, std::int16_t& command) {
  MenuKeypadToCursor(menuLastKey.kind, menuLastKey.code);
  code = menuLastKey.code;
  command = MenuExitCommand(menuLastKey.kind, menuLastKey.code);
  return menuLastKey.kind;
}

void MenuDestroy(Menu* menu) {
  if (!menu) return;
  pf::HeapGive(menu->heapBytes);
  delete menu;
}

void MenuClearKeys() { menuKeys.ClearCommands(); }

void MenuDefaultKeys() {
  std::array<KeyEvent, kMenuNavSlots> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (kDefaultScanCodes[i] != 0) keys[i] = {kKeyExtended, kDefaultScanCodes[i]};
  }
  menuKeys.SetDefaults(keys, {kKeyChar, pf::kCharEnter}, {kKeyChar, pf::kCharEsc});
}

void MenuBindKey(std::int16_t command, std::int16_t kind, std::uint8_t code) { menuKeys.Bind(command, {kind, code}); }

void MenuClearExitKeys(std::int16_t command) { menuKeys.ClearExits(command); }

void MenuBindExitKey(std::int16_t command, std::int16_t kind, std::uint8_t code) {
  menuKeys.BindExit(command, {kind, code});
}

std::int16_t MenuExitCommand(std::int16_t kind, std::uint8_t code) { return menuKeys.Exit({kind, code}); }

// A key of an exit gives its exit command.
std::int16_t MenuKeyCommand(std::int16_t kind, std::uint8_t code) {
  const std::int16_t command = menuKeys.Command({kind, code});
  return command != kMenuNone ? command : menuKeys.Exit({kind, code});
}

void MenuKeypadToCursor(std::int16_t& kind, std::uint8_t& code) {
  if (kind != kKeyChar || !KeyShiftDown(pf::kShiftNumLock)) return;
  for (const KeypadKey& k : kKeypad) {
    if (code == static_cast<std::uint8_t>(k.ch)) {
      kind = kKeyExtended;
      code = k.scanCode;
      return;
    }
  }
}

}  // namespace qz
