// What the user's terminal can show, decided from its environment (TERM,
// COLORTERM, NO_COLOR) and what its terminfo entry says (terminfo.h),
// both passed in, so that every quirk can be tested.
//
// How a terminal maps onto the PC's display adapters: a terminal with
// colour is a VGA card in mode 3 (colour text); NO_COLOR set, or a
// terminal without colour, is a Hercules monochrome card in mode 7, so
// that not even a colour set-up asked for on the command line sends
// colours to it.
#pragma once

#include <optional>

#include "platform/host/text/terminal_charset.h"

namespace qz::platform {

// How the terminal shapes its cursor and where a full-screen program draws.
enum class ScreenKind : unsigned char {
  kVt,            // DECSCUSR cursor shapes (underline / block); an alternate screen of its own
  kLinuxConsole,  // its own cursor sizes (CSI ? n c) instead of DECSCUSR; no alternate screen
};

struct TerminalTraits {
  bool colour = true;       // 16-colour SGR
  ScreenKind screen = ScreenKind::kVt;
  TerminalCharset charset;  // UTF-8 unless the locale says otherwise
};

// Any argument may be null (variable not set). `terminfoColours` is the
// `colors` of TERM's terminfo entry (0: the entry has none), nothing when
// there is no entry. Colour: never with NO_COLOR set and not empty; else
// as the entry says (8 colours or more); without an entry, with COLORTERM
// set or unless the name is one of terminals without colour (dumb, vt52,
// vt100, vt102, vt220, a name with "mono" or ending in "-m", none).
TerminalTraits DetectTerminal(const char* term, const char* colorTerm, const char* noColor,
                              std::optional<int> terminfoColours = std::nullopt);

// The adapter code and start mode that stand for such a terminal.
int AdapterFor(const TerminalTraits& t);
unsigned char StartModeFor(const TerminalTraits& t);

}  // namespace qz::platform
