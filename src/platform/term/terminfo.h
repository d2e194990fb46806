// The one place that asks the terminfo database (ncurses' libtinfo) about
// a terminal.
#pragma once

#include <optional>

#include "platform/host/text/terminal_charset.h"

namespace qz::platform {

// The number of colours of terminal type `term` (the `colors` capability),
// searched as ncurses searches (TERMINFO, ~/.terminfo, TERMINFO_DIRS, the
// system's database): 0 for an entry without colours; nothing when `term`
// is null or empty or there is no entry for it.
std::optional<int> TerminfoColours(const char* term);

// The line-drawing set of terminal type `term` (acsc, smacs, rmacs,
// enacs); empty strings for what the entry lacks or when there is none.
LineDrawing TerminfoLineDrawing(const char* term);

}  // namespace qz::platform
