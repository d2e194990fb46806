// The console of the line-oriented programs (the print utility and the
// text library's error report): plain lines on standard output, and keys
// from standard input, polled without waiting.
#pragma once

#include <memory>
#include <string_view>

namespace qz::platform {

// Where keys come from: the terminal, piped bytes, or a test's script.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Whether a key can be read without waiting.
  virtual bool KeyWaiting() = 0;
  // Reads one key, waiting for it; -1 when no key will ever come.
  virtual int ReadKey() = 0;
  // Drops the keys that are waiting now, and no more: a pipe that is fed
  // without end must not keep the flush going. By default up to one
  // keyboard buffer of waiting keys.
  virtual void Flush();
};

// Chooses the source for standard input: a terminal is put into no-echo,
// non-line mode until the program ends; anything else is read as bytes.
void ConInit();

// Replaces the key source (tests); nullptr goes back to standard input.
void ConSetKeySource(std::unique_ptr<KeySource> source);

// Writes code page 437 text to standard output as UTF-8, every byte as
// its glyph: names and texts from files cannot act on the terminal. The
// line end of ConWriteLine and the bell of ConBell are the only controls.
void ConWrite(std::string_view text);
void ConWriteLine(std::string_view text);
void ConBell();

bool ConKeyPressed();
// Discards every key that is waiting (the typed-ahead keys of the keyboard
// buffer), without waiting for more; the gathered printer output is sent
// first.
void ConFlushKeys();
// Reads a key; the end of piped input reads as `atEnd`.
char ConReadKey(char atEnd);

}  // namespace qz::platform
