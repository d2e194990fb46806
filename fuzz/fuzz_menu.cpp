// The menu under random keys: random items (count, lengths), rows, start
// numbers, wrap settings, NumLock and bindings, often inside a random
// window. At every wait for a key the menu's invariants must hold (the
// list linked as made, the current item between top and bottom, bottom
// rows - 1 after top or the last item) and nothing outside the menu's
// rectangle may have changed; a menu of items of one length must show
// exactly its visible items, the highlight and the marks. After the last
// selection the menu's memory is given back and the window's close puts
// the screen back cell for cell.
//
// Input: a flags byte, count, rows, item length, x, y, window bytes,
// items' text, bindings (4 bytes each), then per selection a start and
// keys (one byte each, or a raw BIOS pair after a byte of 0xF0 or more).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/memory_device.h"
#include "platform/console/pc_keyboard.h"
#include "platform/host/sys/heap.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "screen/window.h"

namespace {

namespace pf = qz::platform;

constexpr std::uint8_t kEndScan = 0xFF;  // ends every selection once the keys are used up
constexpr std::size_t kMaxKeys = 300;
constexpr std::int64_t kHeap = 1 << 20;
constexpr std::uint8_t kNormal = 0x1E, kSelect = 0x4F;

// Keys worth pressing in a menu, as the BIOS gives them.
constexpr std::array<pf::BiosKey, 24> kKeys = {{
    {0, 80}, {0, 72}, {0, 71}, {0, 79}, {0, 73}, {0, 81}, {0, 119}, {0, 117}, {0, 75}, {0, 77},
    {'1', 2}, {'2', 3}, {'3', 4}, {'4', 5}, {'5', 6}, {'6', 7}, {'7', 8}, {'8', 9}, {'9', 10},
    {'0', 11}, {'.', 52}, {'j', 36}, {13, 28}, {27, 1},
}};

void Bind(std::uint8_t op, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const auto kind = static_cast<std::int16_t>(b % 5);
  switch (op % 6) {
    case 0: qz::MenuBindKey(static_cast<std::int16_t>(a % 14), kind, c); break;
    case 1: qz::MenuBindExitKey(static_cast<std::int16_t>(13 + a % 6), kind, c); break;
    case 2: qz::MenuClearExitKeys(static_cast<std::int16_t>(13 + a % 6)); break;
    case 3: qz::MenuClearKeys(); break;
    case 4: qz::MenuDefaultKeys(); break;
    default: {
      // A key of the table, so that rebinding meets the keys pressed.
      const pf::BiosKey& k = kKeys[c % kKeys.size()];
      std::uint8_t code = 0;
      const std::int16_t keyKind = qz::KeyConvert(k.ch, k.sc, code);
      if (a & 1) {
        qz::MenuBindExitKey(static_cast<std::int16_t>(a & 2 ? 15 : 16), keyKind, code);
      } else {
        qz::MenuBindKey(static_cast<std::int16_t>(1 + a % 12), keyKind, code);
      }
    }
  }
}

// Makes (2, kEndScan) an exit key whatever the bindings did.
void EnsureEndKey() {
  if (qz::MenuExitCommand(qz::kKeyExtended, kEndScan) != 0) return;
  if (qz::MenuKeyCommand(qz::kKeyExtended, kEndScan) != 0) qz::MenuClearKeys();
  qz::MenuBindExitKey(qz::kMenuAccept, qz::kKeyExtended, kEndScan);
  if (qz::MenuExitCommand(qz::kKeyExtended, kEndScan) != 0) return;
  qz::MenuClearExitKeys(qz::kMenuAccept);
  qz::MenuBindExitKey(qz::kMenuAccept, qz::kKeyExtended, kEndScan);
  if (qz::MenuExitCommand(qz::kKeyExtended, kEndScan) == 0) __builtin_trap();
}

// A broken invariant names its line before the fuzzer stops.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_menu: check at line %d failed\n", line);
  __builtin_trap();
}
#define Check(ok) CheckAt((ok), __LINE__)

// The list as made: numbers 1..count along next, the ends as the wrap
// setting at creation made them; the window and the current item.
void CheckMenu(const qz::Menu& m, int count, bool ring) {
  const qz::MenuItem* it = m.first;
  for (int n = 1; n <= count; ++n) {
    Check(it->number == n && it->length <= qz::kMenuTextMax);
    if (n < count) {
      Check(it->next->prev == it);
      it = it->next;
    }
  }
  Check(it == m.last);
  Check(m.last->next == (ring ? m.first : m.last));
  Check(m.first->prev == (ring ? m.last : m.first));
  const int top = m.top->number, bottom = m.bottom->number, cur = m.current->number;
  Check(top >= 1 && top <= cur && cur <= bottom && bottom <= count);
  Check(bottom == std::min(top + m.rows - 1, count));
}

std::size_t Offset(int col, int row) { return static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::ByteReader in{data, size};
  pf::MemoryDevice& dev = pf::UseMemoryConsole();
  pf::HeapReset(kHeap);
  qz::KeyInit();
  qz::VportInit();
  qz::AdapterInit();
  qz::VidInit(0);
  qz::WinInit();
  qz::MenuInit();
  // Something in every cell, so that a stray write shows.
  auto& mem = pf::Con().Memory();
  for (std::size_t i = 0; i < 2000; ++i) {
    mem[2 * i] = static_cast<unsigned char>('a' + i % 26);
    mem[2 * i + 1] = static_cast<unsigned char>(1 + i % 0x7F);
  }
  const auto background = mem;

  const std::uint8_t flags = in.Byte();
  const bool noWrapAtCreate = flags & 1, noWrapAtSelect = flags & 2, numLock = flags & 4;
  const bool oneLength = flags & 8, inWindow = flags & 16;
  const int wanted = in.Byte() % 42;  // up to 41: the 40 strings and one too many
  const auto rows = static_cast<std::int16_t>(in.Byte() % 29 - 2);
  const int length = 1 + in.Byte() % 12;  // of every item when they have one length
  const auto x = static_cast<std::int16_t>(in.Byte() % 84 - 2);
  const auto y = static_cast<std::int16_t>(in.Byte() % 28 - 2);
  const std::uint8_t w0 = in.Byte(), w1 = in.Byte(), w2 = in.Byte(), w3 = in.Byte();
  if (numLock) pf::TheMachine().keyboard.shiftFlags |= pf::kShiftNumLock;

  if (inWindow) {
    qz::WinDefine(1, static_cast<std::int16_t>(1 + w0 % 80), static_cast<std::int16_t>(1 + w1 % 25),
                  static_cast<std::int16_t>(1 + w2 % 3));
    qz::WinOpen(1, static_cast<std::int16_t>(1 + w3 % 80), static_cast<std::int16_t>(1 + w2 / 3 % 25), 0x70);
  }
  const bool windowSaved = qz::VidBufferState(1).held;
  const auto underMenu = mem;

  qz::MenuStrings items;
  int count = 0;
  for (int i = 0; i < wanted && i < 40; ++i) {
    const int len = oneLength ? length : in.Byte() % 13;
    for (int k = 0; k < len; ++k) items[static_cast<std::size_t>(i)] += static_cast<char>(' ' + in.Byte() % 95);
    if (len > 0) count = i + 1;
  }
  for (std::uint8_t n = in.Byte() % 12; n > 0 && in.More(); --n) {
    const std::uint8_t op = in.Byte(), a = in.Byte(), b = in.Byte(), c = in.Byte();
    Bind(op, a, b, c);
  }
  EnsureEndKey();

  qz::MenuNoWrap = noWrapAtCreate;
  qz::Menu* menu = nullptr;
  qz::MenuCreate(menu, kNormal, kSelect, rows, items);
  qz::MenuNoWrap = noWrapAtSelect;
  if (rows < 1 || rows > 25 || count == 0) Check(menu == nullptr);
  if (!menu) {
    Check(qz::MenuSelect(nullptr, x, y, 1) == 0);
    Check(mem == underMenu);
    qz::WinClose();
    Check(pf::HeapMemAvail() == kHeap);
    return 0;
  }
  Check(menu->last->number == count);
  const bool ring = !noWrapAtCreate;

  // The menu's rectangle on the screen, when it lies there without the
  // console output wrapping or scrolling.
  std::int16_t col = 0, row = 0;
  qz::VportToScreen(x, y, col, row);
  int widest = 0;
  for (const std::string& s : items) widest = std::max(widest, static_cast<int>(s.size()));
  const int right = col + widest + 1;
  const int lastRow = row + rows - 1;
  const bool onScreen = col >= 1 && row >= 1 && right <= 80 && lastRow <= 25 && !(right == 80 && lastRow == 25);
  // Whether the window's close must bring back the whole screen: the menu
  // lay inside it, and its area was saved.
  qz::VportRecord win;
  qz::VportGet(qz::VportCurrent(), win);
  const bool restores = inWindow && windowSaved && qz::VportCurrent() != 0 && onScreen && col >= win.x0 &&
                        right <= win.x1 && row >= win.y0 && lastRow <= win.y1;

  std::size_t keys = 0;
  bool ended = false;
  dev.onWait = [&] {
    CheckMenu(*menu, count, ring);
    if (onScreen) {
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
          if (r >= row && r <= lastRow && c >= col && c <= right) continue;
          Check(mem[Offset(c, r)] == underMenu[Offset(c, r)] && mem[Offset(c, r) + 1] == underMenu[Offset(c, r) + 1]);
        }
      }
      if (oneLength) {
        // Exactly the visible items, the highlight and the marks.
        const int top = menu->top->number, bottom = menu->bottom->number;
        for (int r = row; r <= lastRow; ++r) {
          const int n = top + r - row;
          for (int c = col; c <= right; ++c) {
            unsigned char ch = underMenu[Offset(c, r)], attr = underMenu[Offset(c, r) + 1];
            if (n <= bottom && c < col + length) {
              ch = static_cast<unsigned char>(items[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(c - col)]);
              attr = n == menu->current->number ? kSelect : kNormal;
            } else if (c == right && rows != count && (r == row || r == lastRow)) {
              // In a single row the down mark, drawn second, covers the up mark.
              const bool down = r == lastRow;
              const bool more = down ? bottom < count : top > 1;
              ch = more ? (down ? qz::MenuDownMark : qz::MenuUpMark) : ' ';
              attr = kNormal;
            }
            Check(mem[Offset(c, r)] == ch && mem[Offset(c, r) + 1] == attr);
          }
        }
      }
    }
    while (in.More() && keys < kMaxKeys) {
      ++keys;
      const std::uint8_t b = in.Byte();
      pf::BiosKey k = kKeys[b % kKeys.size()];
      if (b >= 0xF0) k = {in.Byte(), in.Byte()};
      if (k.ch == 0 && k.sc == 0) continue;  // no key at all
      dev.Key(k.ch, k.sc);
      return;
    }
    dev.Key(0, kEndScan);
    ended = true;
  };

  for (int selection = 0; selection < 4 && !ended; ++selection) {
    const auto start = static_cast<std::int16_t>(in.Byte() % 48 - 4);
    const std::int16_t chosen = qz::MenuSelect(menu, x, y, start);
    Check(chosen == menu->current->number);
    CheckMenu(*menu, count, ring);
    std::uint8_t code = 0;
    std::int16_t command = 0;
    const std::int16_t kind = qz::MenuLastKey(code, command);
    Check(kind >= 1 && kind <= 3 && (command == qz::kMenuAccept || command == qz::kMenuCancel));
  }
  dev.onWait = nullptr;
  Check(dev.tones.empty());

  qz::MenuDestroy(menu);
  qz::WinClose();
  Check(pf::HeapMemAvail() == kHeap);
  if (restores) Check(mem == background);
  return 0;
}
