// The texts the user reads on standard output and standard error (a
// program's lines, reports, --help), in the character set of the user's
// locale: UTF-8 as they are; an 8-bit set with its own bytes and one ASCII
// look-alike for each character it lacks; ASCII otherwise. Never in a
// line-drawing set: a frame in a line of text is "+ - |". Files and the
// bytes for a printer never pass through here.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qz::platform {

// UTF-8 text (as Cp437ToUtf8 and HostTextToTerminal give it) in the
// locale's set. The set is asked of the locale once, at the first text
// beyond ASCII.
std::string UserText(std::string_view utf8);

// Writes UTF-8 text to `stream` in the locale's set; whether all of it
// was written.
bool WriteUserText(std::FILE* stream, std::string_view utf8);

// Writes a line of host text (a report, a hint) on standard error in the
// locale's set, its controls shown as glyphs: what it quotes is shown,
// never acted on.
void ReportOnStandardError(const std::string& line);

}  // namespace qz::platform
