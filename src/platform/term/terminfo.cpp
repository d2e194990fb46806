#include "platform/term/terminfo.h"

#include <unistd.h>

#include <string>

// term.h defines macros named after every capability (`colors`, `lines`,
// ...): it stays in this file alone.
#include <curses.h>
#include <term.h>

namespace qz::platform {

namespace {

// Runs `read` on the entry of `term` made current for it, and puts back
// the one that was current before; false when there is no entry.
template <typename Read>
bool WithEntry(const char* term, Read read) {
  if (term == nullptr || *term == '\0') return false;
  TERMINAL* const before = cur_term;
  int found = 0;
  // The entry is only read: the descriptor serves no output.
  if (setupterm(term, STDOUT_FILENO, &found) != OK || found != 1) {
    set_curterm(before);
    return false;
  }
  read();
  del_curterm(cur_term);
  set_curterm(before);
  return true;
}

std::string StringCap(const char* name) {
  const char* v = tigetstr(const_cast<char*>(name));
  // Null: not in the entry; (char*)-1: not a string capability.
  return v == nullptr || v == reinterpret_cast<const char*>(-1) ? std::string() : std::string(v);
}

}  // namespace

std::optional<int> TerminfoColours(const char* term) {
  int n = 0;
  if (!WithEntry(term, [&] { n = tigetnum(const_cast<char*>("colors")); })) return std::nullopt;
  return n > 0 ? n : 0;
}

LineDrawing TerminfoLineDrawing(const char* term) {
  LineDrawing set;  // not "lines": term.h makes that a capability's macro
  (void)WithEntry(term, [&] {
    set.acsc = StringCap("acsc");
    set.enter = StringCap("smacs");
    set.exit = StringCap("rmacs");
    set.enable = StringCap("enacs");
  });
  return set;
}

}  // namespace qz::platform
