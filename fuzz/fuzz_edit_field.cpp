// The line editor under random keys: a field of random place, width and
// start state, random bindings and allowed characters, then random BIOS
// keys one at a time. At every wait for a key the cursor must stand in
// the field and nothing outside the field's row may have changed; at the
// end the text fits the field, has no trailing blank, is what the field
// shows, and the end state names a position inside the field.
//
// Input: x, y, width (two bytes), start state (two bytes), text length and
// text, number of binding operations and 4 bytes each, then key pairs
// (character, scan code).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/str.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/console/memory_device.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/video.h"
#include "screen/viewport.h"

namespace {

namespace pf = qz::platform;

// The key that ends every edit once the random keys are used up.
constexpr std::uint8_t kEndScan = 0xFF;
constexpr std::size_t kMaxKeys = 400;

void Bind(std::uint8_t op, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const auto command = static_cast<std::int16_t>(a % 17);
  const auto kind = static_cast<std::int16_t>(b % 5);
  switch (op % 9) {
    case 0: qz::EditBindKey(command, kind, c); break;
    case 1: qz::EditUnbindKey(command); break;
    case 2: qz::EditBindExitKey(static_cast<std::int16_t>(a % 4), kind, c); break;
    case 3: qz::EditClearExitKeys(static_cast<std::int16_t>(a % 4)); break;
    case 4: qz::EditClearKeys(); break;
    case 5: qz::EditDefaultKeys(); break;
    case 6: qz::EditAllowChar(c); break;
    case 7: qz::EditAllowAllChars(); break;
    default: qz::EditSetCursorState(static_cast<std::uint16_t>(a | (c << 8))); break;
  }
}

// Makes (2, kEndScan) an accept key whatever the bindings did.
void EnsureEndKey() {
  std::int16_t slot = 0;
  if (qz::EditFindExitKey(qz::kKeyExtended, kEndScan, slot) != 0) return;
  qz::EditUnbindKey(qz::EditKeyCommand(qz::kKeyExtended, kEndScan));
  qz::EditBindExitKey(qz::kEditAccept, qz::kKeyExtended, kEndScan);
  if (qz::EditFindExitKey(qz::kKeyExtended, kEndScan, slot) != 0) return;
  qz::EditClearExitKeys(qz::kEditAccept);
  qz::EditClearExitKeys(qz::kEditCancel);
  qz::EditBindExitKey(qz::kEditAccept, qz::kKeyExtended, kEndScan);
  if (qz::EditFindExitKey(qz::kKeyExtended, kEndScan, slot) == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::ByteReader in{data, size};
  pf::MemoryDevice& dev = pf::UseMemoryConsole();
  qz::StrInit();
  qz::KeyInit();
  qz::VportInit();
  qz::AdapterInit();
  qz::VidInit(0);
  qz::EditInit();
  qz::VidClearScreen();
  // Something on every row, so that a stray write shows.
  // (The last cell by itself: output there would scroll the screen.)
  for (std::int16_t r = 1; r <= 25; ++r) {
    qz::VidFill(1, r, r == 25 ? 79 : 80, r, 0x07, static_cast<std::uint8_t>('a' + r % 26));
  }
  qz::VidPutChar(80, 25, 0x07, 'z');

  const auto x = static_cast<std::int16_t>(1 + in.Byte() % 80);
  const auto y = static_cast<std::int16_t>(1 + in.Byte() % 25);
  const std::uint8_t w0 = in.Byte();
  const std::uint8_t w1 = in.Byte();
  // Mostly fields that fit the row, sometimes none, sometimes wider than a string.
  int width = w0 % 84 - 3;
  if (w1 & 0x80) width += 200;
  const auto width16 = static_cast<std::int16_t>(width);
  const std::uint16_t state = static_cast<std::uint16_t>(in.Byte() | (in.Byte() << 8));
  std::string text;
  for (std::uint8_t n = in.Byte(); n > 0 && in.More(); --n) text += static_cast<char>(in.Byte());
  qz::EditSetCursorState(state);
  for (std::uint8_t n = in.Byte() % 16; n > 0 && in.More(); --n) {
    const std::uint8_t op = in.Byte(), a = in.Byte(), b = in.Byte(), c = in.Byte();
    Bind(op, a, b, c);
  }
  EnsureEndKey();
  const std::uint8_t attr = static_cast<std::uint8_t>(1 + (w1 & 0x7F));
  const std::int16_t kindBefore = static_cast<std::int16_t>(w1 % 3);
  qz::VidSetCursorKind(kindBefore);

  const int shown = std::min(width, 255);
  const int endColumn = x + shown - 1;
  // A field that stays on its row and keeps clear of the last cell, so
  // that the console output neither wraps nor scrolls.
  const bool onRow = width > 0 && endColumn <= 80 && !(y == 25 && endColumn == 80);
  const auto before = pf::Con().Memory();
  auto outsideUnchanged = [&] {
    if (!onRow) return;
    const auto& now = pf::Con().Memory();
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (r == y && c >= x && c <= endColumn) continue;
        const std::size_t o = static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2);
        if (now[o] != before[o] || now[o + 1] != before[o + 1]) __builtin_trap();
      }
    }
  };

  std::size_t keys = 0;
  dev.onWait = [&] {
    if (onRow) {
      const int col = pf::Con().CursorCol() + 1;
      if (pf::Con().CursorRow() + 1 != y || col < x || col > endColumn) __builtin_trap();
      if (!pf::Con().CursorVisible()) __builtin_trap();
    }
    outsideUnchanged();
    if (in.More() && keys < kMaxKeys) {
      const std::uint8_t ch = in.Byte(), sc = in.Byte();
      dev.Key(ch, sc);
      ++keys;
    } else {
      dev.Key(0, kEndScan);
    }
  };
  const std::string passed = text;
  qz::EditField(x, y, attr, width16, text);
  dev.onWait = nullptr;

  if (width <= 0) {
    if (text != passed) __builtin_trap();
    return 0;
  }
  if (static_cast<int>(text.size()) > shown) __builtin_trap();
  if (!text.empty() && text.back() == ' ') __builtin_trap();
  const std::uint16_t end = qz::EditGetCursorState();
  const int pos = end & 0xFF;
  if (pos < 1 || pos > shown || (end >> 8) > 1) __builtin_trap();
  if (qz::VidCursorKind() != kindBefore) __builtin_trap();
  outsideUnchanged();
  if (onRow) {
    // The field shows the text, blanks after it, in the field attribute.
    for (int i = 0; i < shown; ++i) {
      const unsigned char want = i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) : ' ';
      if (pf::Con().CharAt(x + i, y) != want || pf::Con().AttrAt(x + i, y) != attr) __builtin_trap();
    }
  }
  return 0;
}
