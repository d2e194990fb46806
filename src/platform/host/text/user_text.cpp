/*
 * Turns UTF-8 into the bytes of the locale's character set and writes them to a stream; reports
 * first have their controls made visible, then take the same path.
 */
#include "platform/host/text/user_text.h"

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/terminal_charset.h"

namespace qz::platform {
namespace {

const TerminalCharset& LocaleTextCharset() {
  // With enter and exit empty, ForCodeset marks no glyph for the line-drawing set, so no switching
  // strings get into the text.
  static const TerminalCharset set = TerminalCharset::ForCodeset(LocaleCodeset(), LineDrawing{});
  return set;
}

}  // namespace

std::string UserText(std::string_view utf8) {
  // ASCII is the same in every set the locale can name.
  if (IsAscii(utf8)) return std::string(utf8);
  return LocaleTextCharset().FromUtf8(utf8);
}

bool WriteUserText(std::FILE* stream, std::string_view utf8) {
  const std::string text = UserText(utf8);
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

void ReportOnStandardError(const std::string& line) { (void)WriteUserText(stderr, HostTextToTerminal(line) + "\n"); }

}  // namespace qz::platform
