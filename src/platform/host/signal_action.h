// Signal dispositions, all set one way: through sigaction, with no signal
// blocked while a handler runs but its own. Both functions may be called
// inside a signal handler.
#pragma once

#include <signal.h>

namespace qz::platform {

// Sets signal `sig` to `handler`: a function, SIG_DFL or SIG_IGN. The
// default flags are those signal() gives: a call the signal interrupts
// goes on. `old`, when given, receives the disposition it replaced.
void SetSignalHandler(int sig, void (*handler)(int), int flags = SA_RESTART, struct sigaction* old = nullptr);

// Puts back a disposition that SetSignalHandler handed out.
void RestoreSignalHandler(int sig, const struct sigaction& old);

}  // namespace qz::platform
