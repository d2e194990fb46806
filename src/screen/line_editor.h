// The line editor: one string edited in a one-line field of fixed width,
// with cursor moves by character, word, tab step and field end, insert
// and overwrite mode, deletion left, right and of the whole field, and a
// set of allowed characters. The editing keys and the exit keys live in
// unit-wide tables the caller can rebind. The unit remembers where the
// cursor stood and which mode was on when the last edit ended, so that
// the caller can hand that state to the next edit.
//
// Drawn through the video unit in the current viewport's coordinates;
// keys come from KeyRead. One editor at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qz {

// Editing commands, the slots of the command table.
enum EditCommandNumber : std::int16_t {
  kEditLeft = 1,
  kEditRight = 2,
  kEditFieldStart = 3,
  kEditTextEnd = 4,
  kEditWordLeft = 5,
  kEditWordRight = 6,
  kEditTabRight = 7,
  kEditTabLeft = 8,
  kEditDeleteAt = 9,
  kEditDeleteBack = 10,
  kEditDeleteBefore = 11,
  kEditDeleteAfter = 12,
  kEditClearField = 13,
  kEditToggleInsert = 14,
};
inline constexpr std::int16_t kEditCommandCount = 14;

// Exit commands of the exit-key table.
enum EditExitCommand : std::int16_t {
  kEditAccept = 1,
  kEditCancel = 2,
};
inline constexpr std::int16_t kEditExitSlots = 15;

// The allowed characters: ch is allowed when bit (ch mod 16) of word
// (ch div 16) is set. Starts empty; bits are only ever added.
extern std::array<std::uint16_t, 16> EditAllowed;

// Start-up step: the default keys, an empty allowed set, no edit ended yet.
void EditInit();

// Edits `text` (at most 255 characters) in the field of `width` columns
// whose first column is x on row y, until an exit key. On return text
// holds the edited text without trailing blanks, for accept and cancel
// alike. A width of 0 or less does nothing.
void EditField(std::int16_t x, std::int16_t y, std::uint16_t attr, std::int16_t width, std::string& text);
// Allows every character, then edits.
void EditFieldAnyChar(std::int16_t x, std::int16_t y, std::uint16_t attr, std::int16_t width, std::string& text);

// The key in the exit-key slot that ended the last edit, read from the
// table now: its kind as the result, its code and exit command. Before
// any edit has ended: kind 0, code 0, command 0.
std::int16_t EditLastExitKey(std::uint8_t& code, std::int16_t& command);

// End state of the last edit: cursor position (1-based) + 256 if insert
// mode was on. The start state for the next edit only: low byte the
// cursor position (0 = choose), high byte non-zero for insert mode.
std::uint16_t EditGetCursorState();
void EditSetCursorState(std::uint16_t state);

void EditAllowChar(std::uint8_t ch);
void EditAllowAllChars();
bool EditCharAllowed(std::uint8_t ch);

// Binding calls ignore arguments out of range and keys already in use.
void EditBindKey(std::int16_t command, std::int16_t kind, std::uint8_t code);
void EditUnbindKey(std::int16_t command);
void EditClearKeys();
void EditBindExitKey(std::int16_t command, std::int16_t kind, std::uint8_t code);
void EditClearExitKeys(std::int16_t command);
// The editing command bound to a key, 0 if none.
std::int16_t EditKeyCommand(std::int16_t kind, std::uint8_t code);
// The exit command of a key (0 if none) and its slot (untouched if none).
std::int16_t EditFindExitKey(std::int16_t kind, std::uint8_t code, std::int16_t& slot);
void EditDefaultKeys();

// Bit n (0 to 15) of a 16-bit word; other n: false, and nothing set.
bool BitTest(std::uint16_t word, std::int16_t n);
void BitSet(std::uint16_t& word, std::int16_t n);

}  // namespace qz
