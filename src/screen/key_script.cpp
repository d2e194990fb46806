/*
 * Walks a script's bytes with one forward-moving position that the reads share, so the order of
 * calls decides what each one sees. Ctrl-Z counts as the end even when bytes follow it. Line reads
 * stop at a line end and pass it, while number reads cross line ends freely.
 */
#include "screen/key_script.h"

#include "platform/host/text/ascii.h"

namespace qz {
namespace {

constexpr char kCtrlZ = 26;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool KeyScriptReader::AtEnd() const { return pos_ >= data_.size() || data_[pos_] == kCtrlZ; }

std::string KeyScriptReader::ReadLine() {
  std::string line;
  while (!AtEnd() && data_[pos_] != '\r' && data_[pos_] != '\n') {
    // Characters past the limit are still consumed, so the next read starts on a new line.
    if (line.size() < kMaxLine) line += data_[pos_];
    ++pos_;
  }
  SkipLine();
  return line;
}

void KeyScriptReader::SkipLine() {
  while (!AtEnd() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
  // CR LF passes as one line end; a lone CR or LF also ends a line.
  if (!AtEnd() && data_[pos_] == '\r') ++pos_;
  if (!AtEnd() && data_[pos_] == '\n') ++pos_;
}

bool KeyScriptReader::ReadInt(std::uint16_t& value) {
  while (!AtEnd() && IsSeparator(data_[pos_])) ++pos_;
  if (AtEnd()) return false;
  const std::size_t start = pos_;
  bool negative = false;
  if (data_[pos_] == '+' || data_[pos_] == '-') negative = data_[pos_++] == '-';
  std::uint32_t v = 0;
  std::size_t digits = 0;
  while (!AtEnd() && data_[pos_] >= '0' && data_[pos_] <= '9') {
    // Masking at each digit prevents overflow: 65537 ends as 1, and "-1" becomes 65535 below.
    v = (v * 10 + static_cast<std::uint32_t>(data_[pos_] - '0')) & 0xFFFF;
    ++pos_;
    ++digits;
  }
  if (digits == 0 || (!AtEnd() && !IsSeparator(data_[pos_]))) {
    // Not a number: the word is passed over, the read fails.
    if (pos_ == start) ++pos_;
    while (!AtEnd() && !IsSeparator(data_[pos_])) ++pos_;
    return false;
  }
  value = static_cast<std::uint16_t>(negative ? (0x10000 - v) & 0xFFFF : v);
  return true;
}

KeyScriptOptions ParseKeyScriptHeader(std::string_view header) {
  const std::string upper = platform::UpperAscii(header.substr(0, KeyScriptReader::kMaxLine));
  KeyScriptOptions o;
  // A plain substring search, so "NONCE" also switches on once.
  o.trace = upper.find("TRACE") != std::string::npos;
  o.brk = upper.find("BREAK") != std::string::npos;
  o.once = upper.find("ONCE") != std::string::npos;
  return o;
}

}  // namespace qz
