// The BIOS side of the PC keyboard: the buffer of waiting keys as
// (character, scan code) pairs, the shift flags, and the scan codes of the
// US keyboard's keys for the characters typed on them.
#pragma once

#include <cstddef>
#include <deque>

namespace qz::platform {

// Shift flag bits as the BIOS keeps them.
inline constexpr unsigned char kShiftNumLock = 0x20;
inline constexpr unsigned char kShiftInsert = 0x80;

// The keys the keyboard buffer holds. A terminal can paste far more than
// the PC's 15 keys; beyond this the keys are dropped, as the BIOS drops
// them when its buffer is full.
inline constexpr std::size_t kKeyBufferSize = 256;

struct BiosKey {
  unsigned char ch;
  unsigned char sc;
};

class PcKeyboard {
 public:
  void Push(unsigned char ch, unsigned char sc);
  bool Empty() const { return keys_.empty(); }
  bool Pop(BiosKey& key);
  void Clear() { keys_.clear(); }

  unsigned char shiftFlags = 0;

 private:
  std::deque<BiosKey> keys_;
};

// The scan code of the key that types character `c` (code page 437) on
// the PC keyboard: letters, digits and punctuation of the US layout, the
// control characters of Ctrl with a letter, and the German keyboard's
// umlauts and sharp s; 0 for characters no key types.
unsigned char ScanCodeOf(unsigned char c);

}  // namespace qz::platform
