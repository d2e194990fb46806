/*
 * Merges script, push-back stack, mouse and BIOS input into one stream of (kind, code) pairs, held
 * in unit-wide state that KeyInit must set up first. KeyRead asks the sources in a fixed order and
 * returns at the first key; a playing script hides the others entirely. KeyWait repeats KeyRead
 * and blocks between tries unless a script is playing. Script playback reads its records from
 * memory and loads the file again for each new round.
 */
#include "screen/keyboard.h"

#include <array>
#include <string>

#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/host/dos/drives.h"
#include "platform/host/dos/files.h"
#include "screen/key_script.h"

namespace qz {
namespace {

namespace pf = qz::platform;

constexpr std::int16_t kPushBackSize = 10;
constexpr unsigned kSettleDelayMs = 90;
constexpr unsigned kReleaseDelayMs = 50;

std::array<KeyEvent, kPushBackSize> keyStack;
std::int16_t keyStackCount = 0;

bool keyMousePresent = false;
// Entries 1 to 7 are indexed by the button bits, 8 to 11 stand for motion left, right, up and
// down. Entry 0 is no valid target for KeyMouseMap.
std::array<KeyEvent, kMouseMapEntries + 1> keyMouseMap;  // 1..11
// Motion not yet turned into a key, carried from one poll to the next.
std::int16_t keyMouseAccX = 0;
std::int16_t keyMouseAccY = 0;
std::int16_t keyMouseStepX = 4;
std::int16_t keyMouseStepY = 8;
std::uint16_t keySettleDelay = kSettleDelayMs;
std::uint16_t keyReleaseDelay = kReleaseDelayMs;

bool keyScriptActive = false;
std::string keyScriptName;
KeyScriptReader keyScriptFile;
KeyScriptOptions keyScriptOptions;

// Reads the whole script file; false when it cannot be opened or read.
bool LoadScript(const std::string& name, std::string& bytes) {
  pf::File f;
  if (f.Open(name, pf::OpenMode::kRead) != 0) return false;
  bytes.clear();
  char buf[4096];
  for (;;) {
    // A short read does not end the loop; only a read of zero bytes means the end of the file.
    std::size_t got = 0;
    if (f.Read(buf, sizeof buf, got) != 0) return false;
    if (got == 0) break;
    bytes.append(buf, got);
  }
  f.Close();
  return true;
}

void SetMouseDefaults() {
  keyMouseStepX = 4;
  keyMouseStepY = 8;
  keyMouseMap[1] = {kKeyChar, pf::kCharEnter};
  keyMouseMap[2] = {kKeyChar, pf::kCharEsc};
  keyMouseMap[8] = {kKeyExtended, pf::kScanLeft};
  keyMouseMap[9] = {kKeyExtended, pf::kScanRight};
  keyMouseMap[10] = {kKeyExtended, pf::kScanUp};
  keyMouseMap[11] = {kKeyExtended, pf::kScanDown};
}

// Buttons come before motion, and one call yields one key at the most. An unmapped button
// combination returns kind 0, which lets KeyRead go on to the BIOS.
std::int16_t MouseKey(std::uint8_t& code) {
  int state = pf::MouseDriverButtons();
  if (state != 0) {
    pf::DelayMs(keySettleDelay);
    // The second reading is the one that counts: a button pressed during the settle delay joins
    // the combination, and one already released gives no key.
    state = pf::MouseDriverButtons();
    pf::DelayMs(keyReleaseDelay);
    if (state != 0) {
      const KeyEvent& e = keyMouseMap[static_cast<std::size_t>(state & 7)];
      code = e.code;
      return e.kind;
    }
  }
  int dx = 0, dy = 0;
  pf::MouseDriverMotion(dx, dy);
  keyMouseAccX = static_cast<std::int16_t>(keyMouseAccX + dx);
  keyMouseAccY = static_cast<std::int16_t>(keyMouseAccY + dy);
  // Division truncates towards zero, so small movements add up first. With a step of 4, motions of
  // 3 and then 2 make 5, which gives one key to the right; the remaining 1 is dropped by the
  // reset.
  const int stepX = keyMouseAccX / keyMouseStepX;
  const int stepY = keyMouseAccY / keyMouseStepY;
  if (stepX != 0) keyMouseAccX = 0;
  if (stepY != 0) keyMouseAccY = 0;
  const KeyEvent* e = nullptr;
  // When both axes reach a step, the horizontal one wins and the vertical movement is lost, as
  // both sums are already cleared.
  if (stepX != 0) {
    e = &keyMouseMap[stepX < 0 ? 8 : 9];
  } else if (stepY != 0) {
    e = &keyMouseMap[stepY < 0 ? 10 : 11];
  }
  if (!e) {
    code = 0;
    return kKeyNone;
  }
  code = e->code;
  return e->kind;
}

std::int16_t BiosKey(std::uint8_t& code) {
  std::uint8_t ch = 0, sc = 0;
  if (!pf::BiosKeyAvailable() || !pf::BiosReadKey(ch, sc)) {
    code = 0;
    return kKeyNone;
  }
  return KeyConvert(ch, sc, code);
}

// Rewinds the script: the file read again from its start, the header
// line passed over, the options kept.
void RewindScript() { KeyScriptStart(keyScriptName); }

std::int16_t ScriptKey(std::uint8_t& code) {
  code = 0;
  std::uint8_t ch = 0, sc = 0;
  // With the break option a waiting key ends the script and is itself consumed, so it does not
  // reach the caller afterwards.
  if (keyScriptOptions.brk && pf::BiosKeyAvailable()) {
    pf::BiosReadKey(ch, sc);
    KeyScriptStop();
    return kKeyNone;
  }
  if (keyScriptFile.AtEnd()) {
    if (keyScriptOptions.once) {
      KeyScriptStop();
      return kKeyNone;
    }
    // If the file can no longer be loaded, the old reader stays at its end, and the check below
    // stops the script.
    RewindScript();
    // A script without records would rewind for ever: it ends instead.
    if (keyScriptFile.AtEnd()) {
      KeyScriptStop();
      return kKeyNone;
    }
  }
  if (keyScriptOptions.trace) {
    if (!pf::BiosWaitKey(ch, sc)) {
      KeyScriptStop();  // no key can ever come to advance it
      return kKeyNone;
    }
    // This tests only a key that arrived during the trace wait; one already waiting was caught
    // above, whatever it was.
    if (keyScriptOptions.brk && (ch == pf::kCharCtrlC || ch == pf::kCharEsc)) {
      KeyScriptStop();
      return kKeyNone;
    }
  }
  std::uint16_t c = 0, s = 0, delay = 0;
  // A failed read gives no key but leaves the position advanced, so the next call goes on from
  // there.
  if (!keyScriptFile.ReadInt(c) || !keyScriptFile.ReadInt(s) || !keyScriptFile.ReadInt(delay)) return kKeyNone;
  // Text after the third number on a line is ignored, which leaves room for remarks.
  keyScriptFile.SkipLine();
  const std::int16_t kind = KeyConvert(static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(s & 0xFF), code);
  if (!keyScriptOptions.trace) pf::DelayMs(delay);
  return kind;
}

}  // namespace

// Sorts by which byte is zero: (65, 30) is a character with code 65, (0, 75) an extended key with
// code 75, and (65, 0) an Alt-keypad character with code 65.
std::int16_t KeyConvert(std::uint8_t ch, std::uint8_t sc, std::uint8_t& code) {
  if (ch == 0 && sc == 0) {
    code = 0;
    return kKeyNone;
  }
  if (ch == 0) {
    code = sc;
    return kKeyExtended;
  }
  code = ch;
  return sc != 0 ? kKeyChar : kKeyAltChar;
}

void KeyInit() {
  keyStackCount = 0;
  // The map is cleared before the defaults go in, so without a mouse every entry stays empty.
  keyMouseMap.fill(KeyEvent{});
  keyMouseAccX = keyMouseAccY = 0;
  keySettleDelay = kSettleDelayMs;
  keyReleaseDelay = kReleaseDelayMs;
  int buttons = 0;
  keyMousePresent = pf::MouseDriverReset(buttons);
  if (keyMousePresent) SetMouseDefaults();
  keyScriptActive = false;
  keyScriptName.clear();
  keyScriptFile = KeyScriptReader();
  keyScriptOptions = {};
}

std::int16_t KeyRead(std::uint8_t& code) {
  code = 0;
  if (keyScriptActive) return ScriptKey(code);
  if (keyStackCount > 0) {
    // Last in, first out: keys pushed back as A, B are read as B, A.
    const KeyEvent& e = keyStack[static_cast<std::size_t>(--keyStackCount)];
    code = e.code;
    return e.kind;
  }
  if (keyMousePresent) {
    const std::int16_t kind = MouseKey(code);
    if (kind != kKeyNone) return kind;
  }
  return BiosKey(code);
}

std::int16_t KeyWait(std::uint8_t& code) {
  std::int16_t kind = kKeyNone;
  while ((kind = KeyRead(code)) == kKeyNone) {
    // Nothing is due until input comes (the mouse's delays and a script's
    // pauses are waited out inside KeyRead): the wait blocks, so an idle
    // screen costs no wake-ups. A script goes on by itself.
    if (!keyScriptActive) pf::BiosAwaitInput();
  }
  return kind;
}

bool KeyAvailable() {
  if (keyStackCount > 0) return true;
  std::uint8_t code = 0;
  if (keyMousePresent && MouseKey(code) != kKeyNone) return true;
  return pf::BiosKeyAvailable();
}

void KeyPushBack(std::int16_t kind, std::uint8_t code) {
  // With ten keys held, a further one is dropped silently.
  if (keyStackCount >= kPushBackSize) return;
  keyStack[static_cast<std::size_t>(keyStackCount++)] = {kind, code};
}

void KeyFlush() {
  // KeyRead would take records from the script, while KeyAvailable looks only at the other
  // sources.
  if (keyScriptActive) return;
  std::uint8_t code = 0;
  while (KeyAvailable()) KeyRead(code);
}

// All bits of the mask must be set, not just one of them; a mask of 0 is always true.
bool KeyShiftDown(std::uint16_t mask) { return (pf::BiosShiftFlags() & mask) == mask; }

// Has two roles: with no script playing it starts the named one; during playback it ignores the
// name and restarts the current script. A failed load changes neither the reader nor the active
// flag.
void KeyScriptStart(std::string_view fileName) {
  if (!keyScriptActive) keyScriptName = std::string(fileName.substr(0, pf::kMaxDosPath));
  std::string bytes;
  if (!LoadScript(keyScriptName, bytes)) return;
  keyScriptFile = KeyScriptReader(std::move(bytes));
  // Reading the header also moves past it, so a rewind needs this call although it discards the
  // text.
  const std::string header = keyScriptFile.AtEnd() ? std::string() : keyScriptFile.ReadLine();
  if (keyScriptActive) return;
  keyScriptOptions = ParseKeyScriptHeader(header);
  keyScriptActive = true;
}

void KeyScriptStop() {
  // Name and options survive a stop; the next successful start replaces them.
  if (!keyScriptActive) return;
  keyScriptFile = KeyScriptReader();
  keyScriptActive = false;
}

bool KeyScriptActive() { return keyScriptActive; }

void KeyMouseMap(std::int16_t entry, std::int16_t kind, std::uint8_t code) {
  if (entry < 1 || entry > kMouseMapEntries) return;
  keyMouseMap[static_cast<std::size_t>(entry)] = {kind, code};
}

void KeyMouseSpeed(std::int16_t horizontal, std::int16_t vertical) {
  // Zero keeps the old step, because MouseKey divides by these values.
  if (horizontal != 0) keyMouseStepX = horizontal;
  if (vertical != 0) keyMouseStepY = vertical;
}

}  // namespace qz
