/*
 * Changes signal dispositions through sigaction, building each from a zeroed structure so that no
 * stray field reaches the system.
 */
#include "platform/host/signal_action.h"

namespace qz::platform {

void SetSignalHandler(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, old);
}

void RestoreSignalHandler(int sig, const struct sigaction& old) { ::sigaction(sig, &old, nullptr); }

}  // namespace qz::platform
