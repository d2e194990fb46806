#include "platform/console/pc_keyboard.h"

#include <array>

#include "platform/console/scan_codes.h"

namespace qz::platform {
namespace {

// Scan code per ASCII character 0x00-0x7F on the US keyboard.
constexpr std::array<unsigned char, 128> kAsciiScan = [] {
  std::array<unsigned char, 128> t{};
  const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  const unsigned char first[] = {kScanDigitRow, kScanTopRow, kScanHomeRow, kScanBottomRow};
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) {
      const auto sc = static_cast<unsigned char>(first[r] + i);
      t[static_cast<unsigned char>(rows[r][i])] = sc;
      t[static_cast<unsigned char>(shifted[r][i])] = sc;
    }
  }
  t[' '] = kScanSpace;
  // Ctrl with a letter types 1..26 on that letter's key.
  for (int c = 1; c <= 26; ++c) t[c] = t['a' + c - 1];
  t[0] = 3;      // Ctrl-2
  t[kCharBackspace] = kScanBackspace;
  t[kCharTab] = kScanTab;
  t[kCharEnter] = kScanEnter;
  t[10] = kScanCtrlEnter;  // Ctrl-Enter / Ctrl-J
  t[kCharEsc] = kScanEsc;
  t[28] = 43;    // Ctrl-backslash
  t[29] = 27;    // Ctrl-]
  t[30] = 7;     // Ctrl-6
  t[31] = 12;    // Ctrl-minus
  t[127] = kScanBackspace;  // Ctrl-Backspace
  return t;
}();

}  // namespace

void PcKeyboard::Push(unsigned char ch, unsigned char sc) {
  if (keys_.size() < kKeyBufferSize) keys_.push_back({ch, sc});
}

bool PcKeyboard::Pop(BiosKey& key) {
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

unsigned char ScanCodeOf(unsigned char c) {
  if (c < 0x80) return kAsciiScan[c];
  switch (c) {
    // The German keyboard: the umlauts sit where the US keyboard has
    // ; ' [ and sharp s where it has the minus.
    case 0x94: case 0x99: return 39;  // ö Ö
    case 0x84: case 0x8E: return 40;  // ä Ä
    case 0x81: case 0x9A: return 26;  // ü Ü
    case 0xE1: return 12;             // ß
    default: return 0;
  }
}

}  // namespace qz::platform
