// The menu unit: a vertical list of one-line items in a fixed number of
// rows of the current viewport, a highlight moved with the cursor keys
// until an exit key ends the selection. Longer lists scroll, with marks
// for more items above and below. Navigation and exit keys are unit-wide
// tables that a program may rebind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

inline constexpr std::size_t kMenuStringCount = 40;
inline constexpr std::size_t kMenuTextMax = 80;
inline constexpr std::int16_t kMenuMaxRows = 25;

// The 40 strings a menu is made of; empty strings after the last
// non-empty one make no items.
using MenuStrings = std::array<std::string, kMenuStringCount>;

struct MenuItem {
  MenuItem* next = nullptr;  // the last item's next is itself, or the first in a ring
  MenuItem* prev = nullptr;  // the first item's prev is itself, or the last in a ring
  std::uint8_t length = 0;
  std::array<char, kMenuTextMax> chars{};
  std::int16_t number = 0;  // 1-based position in the list
  std::string_view Text() const { return {chars.data(), length}; }
};

// A menu and its items. The items lie in one block the menu owns; the
// references between them are pointers into it. No menu is a null pointer.
struct Menu {
  MenuItem* first = nullptr;
  MenuItem* last = nullptr;
  MenuItem* top = nullptr;     // shown in the first row
  MenuItem* bottom = nullptr;  // shown in the last used row
  MenuItem* current = nullptr;  // highlighted; kept between selections
  std::uint16_t selectAttr = 0;
  std::uint16_t normalAttr = 0;  // the other items and the marks
  std::int16_t rows = 0;
  std::unique_ptr<MenuItem[]> items;
  std::size_t heapBytes = 0;  // taken from the emulated heap
};

enum MenuCommand : std::int16_t {
  kMenuNone = 0,
  kMenuNext = 1,
  kMenuPrevious = 2,
  kMenuFirstVisible = 3,
  kMenuLastVisible = 4,
  kMenuPageUp = 5,
  kMenuPageDown = 6,
  kMenuFirst = 7,
  kMenuLast = 8,
  kMenuReserved9 = 9,
  kMenuReserved10 = 10,
  kMenuRight = 11,
  kMenuLeft = 12,
  kMenuAccept = 15,
  kMenuCancel = 16,
};

inline constexpr std::int16_t kMenuNavSlots = 12;
inline constexpr std::int16_t kMenuExitSlots = 10;

// Settings a program may change: the ends of the list (read at creation
// and by the next and previous commands) and the two scroll marks.
extern bool MenuNoWrap;
extern std::uint8_t MenuUpMark;
extern std::uint8_t MenuDownMark;

// Start-up step: the settings and the default keys.
void MenuInit();

// Sets `menu` to a new menu of the strings up to the last non-empty one
// (each cut to 80 characters), or to no menu when rows is not 1..25, all
// strings are empty or memory is short.
void MenuCreate(Menu*& menu, std::uint16_t normalAttr, std::uint16_t selectAttr, std::int16_t rows,
                const MenuStrings& items);

// Draws the menu with its first visible item at (x, y) of the current
// viewport and lets the user choose; the number of the item current when
// an exit key was pressed. start 1..count makes that item current first,
// anything else keeps the remembered one. No menu: 0 at once.
std::int16_t MenuSelect(Menu* menu, std::int16_t x, std::int16_t y, std::int16_t start);

// The last key MenuSelect read (kind as result, its code), with NumLock
// translated, and its exit command (15, 16 or 0).
std::int16_t MenuLastKey(std::uint8_t& code, std::int16_t& command);

void MenuDestroy(Menu* menu);

void MenuDefaultKeys();
void MenuClearKeys();
void MenuBindKey(std::int16_t command, std::int16_t kind, std::uint8_t code);
void MenuClearExitKeys(std::int16_t command);
void MenuBindExitKey(std::int16_t command, std::int16_t kind, std::uint8_t code);
std::int16_t MenuKeyCommand(std::int16_t kind, std::uint8_t code);
std::int16_t MenuExitCommand(std::int16_t kind, std::uint8_t code);

// With NumLock on, a keypad character of kind 1 becomes the cursor key it
// carries (kind 2 and its scan code).
void MenuKeypadToCursor(std::int16_t& kind, std::uint8_t& code);

}  // namespace qz
