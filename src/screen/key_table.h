// The key table of a unit that the user drives with rebindable keys (the
// menu, the line editor): one key for each command, slot n for command n,
// and a list of exit keys, each ending the unit's loop with accept or
// cancel. A key is bound to one command or exit at the most; binding
// calls with arguments out of range or a key in use change nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/keyboard.h"

namespace qz {

struct ExitKey {
  std::int16_t command = 0;  // accept or cancel; 0: a free slot
  KeyEvent key;
};

// How a unit reads a key before it looks it up (the menu takes the keypad
// digits for cursor keys with NumLock on). Keys are stored as given.
using KeyReading = KeyEvent (*)(KeyEvent);

template <std::size_t Commands, std::size_t ExitSlots>
class KeyTable {
 public:
  constexpr KeyTable(std::int16_t accept, std::int16_t cancel, KeyReading read = nullptr)
      : accept_(accept), cancel_(cancel), read_(read) {}

  bool IsExit(std::int16_t command) const { return command == accept_ || command == cancel_; }

  // The first command (1..Commands) bound to the key, 0 if none.
  std::int16_t Command(KeyEvent key) const {
    key = Read(key);
    if (key.kind == kKeyNone) return 0;  // an unbound slot holds no key
    for (std::size_t n = 1; n <= Commands; ++n) {
      if (Same(keys_[n], key)) return static_cast<std::int16_t>(n);
    }
    return 0;
  }

  // The exit command of the first used slot (1..ExitSlots) holding the
  // key, 0 if none; `slot` is set to that slot, untouched if none.
  std::int16_t Exit(KeyEvent key, std::int16_t& slot) const {
    key = Read(key);
    for (std::size_t i = 1; i <= ExitSlots; ++i) {
      if (exits_[i].command != 0 && Same(exits_[i].key, key)) {
        slot = static_cast<std::int16_t>(i);
        return exits_[i].command;
      }
    }
    return 0;
  }
  std::int16_t Exit(KeyEvent key) const {
    std::int16_t slot = 0;
    return Exit(key, slot);
  }

  // An exit slot 1..ExitSlots as it is now.
  const ExitKey& ExitSlot(std::size_t slot) const { return exits_[slot]; }

  void Bind(std::int16_t command, KeyEvent key) {
    if (command < 1 || static_cast<std::size_t>(command) > Commands || !Free(key)) return;
    keys_[static_cast<std::size_t>(command)] = key;
  }
  void Unbind(std::int16_t command) {
    if (command < 1 || static_cast<std::size_t>(command) > Commands) return;
    keys_[static_cast<std::size_t>(command)] = {};
  }
  void ClearCommands() { keys_.fill({}); }

  // Into the first free slot; with every slot in use nothing happens.
  void BindExit(std::int16_t command, KeyEvent key) {
    if (!IsExit(command) || !Free(key)) return;
    for (std::size_t i = 1; i <= ExitSlots; ++i) {
      if (exits_[i].command == 0) {
        exits_[i] = {command, key};
        return;
      }
    }
  }
  // Frees the slots of the command and every slot that holds neither
  // accept nor cancel.
  void ClearExits(std::int16_t command) {
    if (!IsExit(command)) return;
    for (std::size_t i = 1; i <= ExitSlots; ++i) {
      if (exits_[i].command == command || !IsExit(exits_[i].command)) exits_[i] = {};
    }
  }

  // The keys of commands 1..Commands (kind 0: unbound) stored directly, as
  // binding them could be refused by a key that is cleared only later;
  // the exit keys become accept in slot 1 and cancel in slot 2.
  void SetDefaults(const std::array<KeyEvent, Commands>& keys, KeyEvent accept, KeyEvent cancel) {
    for (std::size_t n = 1; n <= Commands; ++n) keys_[n] = keys[n - 1];
    exits_.fill({});
    exits_[1] = {accept_, accept};
    exits_[2] = {cancel_, cancel};
  }

 private:
  static bool Same(KeyEvent a, KeyEvent b) { return a.kind == b.kind && a.code == b.code; }
  KeyEvent Read(KeyEvent key) const { return read_ ? read_(key) : key; }
  // A key of kind 1..3 bound to no command and no exit.
  bool Free(KeyEvent key) const {
    return key.kind >= kKeyChar && key.kind <= kKeyAltChar && Command(key) == 0 && Exit(key) == 0;
  }

  std::int16_t accept_;
  std::int16_t cancel_;
  KeyReading read_;
  std::array<KeyEvent, Commands + 1> keys_{};   // 1..Commands
  std::array<ExitKey, ExitSlots + 1> exits_{};  // 1..ExitSlots
};

}  // namespace qz
