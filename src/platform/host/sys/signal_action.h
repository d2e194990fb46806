// Signal dispositions, all set one way: through sigaction, with no signal
// blocked while a handler runs but its own. Every function may be called
// inside a signal handler.
#pragma once

#include <signal.h>

namespace qz::platform {

// Sets signal `sig` to `handler`: a function, SIG_DFL or SIG_IGN. The
// default flags are those signal() gives: a call the signal interrupts
// goes on. `old`, when given, receives the disposition it replaced.
// Answers the disposition it set.
struct sigaction SetSignalHandler(int sig, void (*handler)(int), int flags = SA_RESTART,
                                  struct sigaction* old = nullptr);
// The same for a handler that is told how the signal came (SA_SIGINFO).
struct sigaction SetSignalInfoHandler(int sig, void (*handler)(int, siginfo_t*, void*), int flags,
                                      struct sigaction* old = nullptr);

// Puts back `old`, which a Set call handed out, while the disposition of
// `sig` is still `ours`, the one that call set: a unit that set its own
// handler over ours afterwards keeps it. Answers whether it put it back.
bool RestoreSignalHandler(int sig, const struct sigaction& old, const struct sigaction& ours);

}  // namespace qz::platform
