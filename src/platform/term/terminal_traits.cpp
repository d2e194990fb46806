#include "platform/term/terminal_traits.h"

#include <string_view>

#include "platform/console/console.h"

namespace qz::platform {

TerminalTraits DetectTerminal(const char* term, const char* colorTerm, const char* noColor,
                              std::optional<int> terminfoColours) {
  TerminalTraits t;
  const std::string_view name = term ? term : "";
  // The Linux console knows no DECSCUSR (it would print the sequence's
  // last letter) but sizes its cursor with a sequence of its own; it has
  // no alternate screen.
  t.screen = name.starts_with("linux") ? ScreenKind::kLinuxConsole : ScreenKind::kVt;
  if (noColor && *noColor) {
    // no-color.org: set and not empty means no colour, whatever else says.
    t.colour = false;
  } else if (terminfoColours) {
    // The terminal's own description; 16-colour SGR needs the eight
    // colours at least (the bright ones the terminal shows as it can).
    t.colour = *terminfoColours >= 8;
  } else if (colorTerm && *colorTerm) {
    t.colour = true;
  } else if (name.empty() || name == "dumb" || name.ends_with("-m") || name.find("mono") != std::string_view::npos ||
             name.starts_with("vt52") || name.starts_with("vt100") || name.starts_with("vt102") ||
             name.starts_with("vt220")) {
    t.colour = false;
  } else {
    t.colour = true;
  }
  return t;
}

int AdapterFor(const TerminalTraits& t) { return t.colour ? kAdapterVga : kAdapterHercules; }

unsigned char StartModeFor(const TerminalTraits& t) { return t.colour ? 3 : 7; }

}  // namespace qz::platform
