/*
 * Builds a disposition from a plain or an info handler, installs it through one shared helper and
 * hands back what it asked for. A caller keeps that value and the replaced one, and gives both to
 * RestoreSignalHandler, which compares before it writes.
 */
#include "platform/host/sys/signal_action.h"

#include <cstdint>

namespace qz::platform {
namespace {

struct sigaction Set(int sig, struct sigaction sa, struct sigaction* old) {
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, old);
  return sa;
}

// A disposition's handler as a number, of whichever of the two forms.
std::uintptr_t HandlerOf(const struct sigaction& sa) {
  return (sa.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<std::uintptr_t>(sa.sa_sigaction)
                                         : reinterpret_cast<std::uintptr_t>(sa.sa_handler);
}

}  // namespace

struct sigaction SetSignalHandler(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  return Set(sig, sa, old);
}

struct sigaction SetSignalInfoHandler(int sig, void (*handler)(int, siginfo_t*, void*), int flags,
                                      struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sa.sa_flags = flags | SA_SIGINFO;
  return Set(sig, sa, old);
}

bool RestoreSignalHandler(int sig, const struct sigaction& old, const struct sigaction& ours) {
  struct sigaction now {};
  if (::sigaction(sig, nullptr, &now) != 0) return false;
  // The SA_SIGINFO bit says which handler form is in use, so both must agree; a difference in the
  // mask or another flag does not count.
  if ((now.sa_flags & SA_SIGINFO) != (ours.sa_flags & SA_SIGINFO) || HandlerOf(now) != HandlerOf(ours)) return false;
  return ::sigaction(sig, &old, nullptr) == 0;
}

}  // namespace qz::platform
