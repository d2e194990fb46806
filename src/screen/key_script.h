// Reading a key script: the header line, then records of three integers
// read free-format (blanks, tabs and line ends before a number skipped).
// Pure over the file's bytes, so that it can be tested and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

class KeyScriptReader {
 public:
  static constexpr std::size_t kMaxLine = 255;

  explicit KeyScriptReader(std::string bytes = {}) : data_(std::move(bytes)) {}
  // At the end: no byte left, or at Ctrl-Z.
  bool AtEnd() const;
  // The rest of the current line (at most 255 characters kept); moves to
  // the start of the next line.
  std::string ReadLine();
  // One integer, taken modulo 65536. False when none is there (end of
  // file, or a word that is no number, which is passed over).
  bool ReadInt(std::uint16_t& value);
  void SkipLine();

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

struct KeyScriptOptions {
  bool trace = false;
  bool brk = false;
  bool once = false;
};

// The options a header line switches on ("TRACE", "BREAK", "ONCE"
// anywhere in it, in any case).
KeyScriptOptions ParseKeyScriptHeader(std::string_view header);

}  // namespace qz
