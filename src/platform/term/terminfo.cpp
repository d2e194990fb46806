#include "platform/term/terminfo.h"

#include <unistd.h>

// term.h defines macros named after every capability (`colors`, `lines`,
// ...): it stays in this file alone.
#include <curses.h>
#include <term.h>

namespace qz::platform {

std::optional<int> TerminfoColours(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  TERMINAL* const before = cur_term;
  int found = 0;
  // The entry is only read: the descriptor serves no output.
  if (setupterm(term, STDOUT_FILENO, &found) != OK || found != 1) {
    set_curterm(before);
    return std::nullopt;
  }
  const int n = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  set_curterm(before);
  return n > 0 ? n : 0;
}

}  // namespace qz::platform
