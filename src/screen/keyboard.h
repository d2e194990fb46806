// The keyboard unit: keys as (kind, code) from four sources in order: a
// key script being played, the push-back stack, the mouse, the BIOS.
// Reading never waits; kind 0 means no key.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

enum KeyKind : std::int16_t {
  kKeyNone = 0,
  kKeyChar = 1,      // character with scan code: code = the character
  kKeyExtended = 2,  // extended key: code = the scan code
  kKeyAltChar = 3,   // character without scan code (Alt and the keypad)
};

// A key as the unit hands it out and as tables hold it.
struct KeyEvent {
  std::int16_t kind = kKeyNone;
  std::uint8_t code = 0;
};

// Mouse key map entries.
inline constexpr std::int16_t kMouseMapEntries = 11;

void KeyInit();
std::int16_t KeyRead(std::uint8_t& code);
// The next key, read until one comes (each empty read waits a little: the
// console's idle poll); never kind 0.
std::int16_t KeyWait(std::uint8_t& code);
bool KeyAvailable();
void KeyPushBack(std::int16_t kind, std::uint8_t code);
void KeyFlush();
bool KeyShiftDown(std::uint16_t mask);
void KeyScriptStart(std::string_view fileName);
void KeyScriptStop();
void KeyMouseMap(std::int16_t entry, std::int16_t kind, std::uint8_t code);
void KeyMouseSpeed(std::int16_t horizontal, std::int16_t vertical);

// A raw BIOS key (character, scan code) as (kind, code).
std::int16_t KeyConvert(std::uint8_t ch, std::uint8_t sc, std::uint8_t& code);

// Whether a script is playing (for tests and KeyFlush's rule).
bool KeyScriptActive();

}  // namespace qz
