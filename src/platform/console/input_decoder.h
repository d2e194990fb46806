// Terminal input to PC keys: a pure decoder from the bytes a terminal
// sends to BIOS (character, scan code) pairs and mouse reports. It keeps
// only a small state record (an unfinished sequence); time is the
// caller's: when no further byte came within the Esc timeout, the caller
// calls Expire and what is pending is taken as it stands.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/mouse.h"

namespace qz::platform {

// How long a lone Esc waits for the rest of a sequence.
inline constexpr std::chrono::milliseconds kEscTimeout{40};

struct InputEvent {
  enum Kind { kKey, kMouse };
  Kind kind = kKey;
  unsigned char ch = 0;  // BIOS character (0 for extended keys)
  unsigned char sc = 0;  // BIOS scan code
  MouseReport mouse{};
  bool operator==(const InputEvent& o) const {
    return kind == o.kind && ch == o.ch && sc == o.sc &&
           (kind == kKey || (mouse.kind == o.mouse.kind && mouse.button == o.mouse.button &&
                             mouse.col == o.mouse.col && mouse.row == o.mouse.row));
  }
};

// The result of decoding one unit of input at the front of the bytes.
enum class DecodeStatus {
  kAccepted,    // a key or mouse report
  kIgnored,     // a sequence recognised and swallowed, or a byte that is no key
  kIncomplete,  // the bytes may be the start of a sequence: wait for more
  kOverlong,    // a control sequence longer than any key: `used` bytes of it
                // go, and so must the rest of it, up to its final byte
};

// The characters an 8-bit terminal set types: code page 437 for each byte
// 0x80-0xFF (0: none).
using EightBitKeys = std::array<unsigned char, 128>;

class InputDecoder {
 public:
  // Characters beyond ASCII arrive as UTF-8, or with `eightBit` as the
  // bytes of that 8-bit set.
  explicit InputDecoder(const EightBitKeys* eightBit = nullptr) {
    if (eightBit != nullptr) eightBit_ = *eightBit;
  }
  // Decodes what the bytes complete; an unfinished tail stays pending.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // The Esc timeout passed without a further byte: decode what is pending
  // as final (a lone Esc is the Esc key, Esc and a character is Alt with
  // it, a cut-off sequence is dropped).
  void Expire(std::vector<InputEvent>& out);
  // Whether bytes wait for the rest of a sequence; so does the tail of an
  // over-long sequence that is still being swallowed.
  bool Pending() const { return !buf_.empty() || swallowing_; }

 private:
  void Run(bool final, std::vector<InputEvent>& out);
  // Drops the parameter and intermediate bytes of an over-long sequence
  // from `pos` on, and its final byte; the position after what it took.
  std::size_t Swallow(std::size_t pos);

  std::string buf_;
  bool swallowing_ = false;
  std::optional<EightBitKeys> eightBit_;
};

// Decodes the unit at the front of `s`. `final`: no further byte will
// come, so a prefix is decided as it stands. `used` is how many bytes the
// unit takes (for kIncomplete: 0). With `eightBit`, a byte 0x80-0xFF is
// a character of that set, else the start of a UTF-8 character.
DecodeStatus DecodeOne(std::string_view s, bool final, std::size_t& used, InputEvent& ev,
                       const EightBitKeys* eightBit = nullptr);

}  // namespace qz::platform
