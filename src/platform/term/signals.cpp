#include "platform/term/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/console/console.h"

namespace qz::platform {
namespace {

constexpr int kWakeSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// Everything a handler touches is plain data prepared beforehand.
struct SignalState {
  bool installed = false;
  int ttyFd = -1;
  termios saved{};
  char restore[512];
  std::size_t restoreLen = 0;
  int pipe[2] = {-1, -1};
  struct sigaction old[std::size(kWakeSignals) + std::size(kCrashSignals)];
};
SignalState gSig;
std::atomic<unsigned> gPending{0};

unsigned FlagOf(int sig) {
  switch (sig) {
    case SIGINT: return kSigInt;
    case SIGTERM: return kSigTerm;
    case SIGHUP: return kSigHup;
    case SIGTSTP: return kSigTstp;
    case SIGCONT: return kSigCont;
    default: return kSigWinch;
  }
}

extern "C" void OnWakeSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGINT) {
    if (BreakHandler h = CurrentBreakHandler()) {
      h();
      errno = savedErrno;
      return;
    }
  }
  gPending.fetch_or(FlagOf(sig));
  const char b = 1;
  if (gSig.pipe[1] >= 0) (void)!::write(gSig.pipe[1], &b, 1);
  errno = savedErrno;
}

extern "C" void OnCrashSignal(int sig) {
  if (gSig.ttyFd >= 0) {
    (void)!::write(gSig.ttyFd, gSig.restore, gSig.restoreLen);
    ::tcsetattr(gSig.ttyFd, TCSAFLUSH, &gSig.saved);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallTerminalSignals(int ttyFd, const termios& saved, std::string_view restore) {
  gSig.ttyFd = ttyFd;
  gSig.saved = saved;
  gSig.restoreLen = std::min(restore.size(), sizeof gSig.restore);
  std::memcpy(gSig.restore, restore.data(), gSig.restoreLen);
  if (gSig.installed) return;
  if (::pipe2(gSig.pipe, O_CLOEXEC | O_NONBLOCK) != 0) gSig.pipe[0] = gSig.pipe[1] = -1;
  std::size_t k = 0;
  for (int sig : kWakeSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnWakeSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, &gSig.old[k++]);
  }
  for (int sig : kCrashSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnCrashSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, &gSig.old[k++]);
  }
  gSig.installed = true;
}

void RearmStopSignal() {
  struct sigaction sa {};
  sa.sa_handler = OnWakeSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, nullptr);
}

void RemoveTerminalSignals() {
  if (!gSig.installed) return;
  std::size_t k = 0;
  for (int sig : kWakeSignals) ::sigaction(sig, &gSig.old[k++], nullptr);
  for (int sig : kCrashSignals) ::sigaction(sig, &gSig.old[k++], nullptr);
  for (int& fd : gSig.pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  gSig.installed = false;
  gSig.ttyFd = -1;
  gPending.store(0);
}

int SignalWakeFd() { return gSig.pipe[0]; }

void DrainSignalWake() {
  if (gSig.pipe[0] < 0) return;
  char buf[64];
  while (::read(gSig.pipe[0], buf, sizeof buf) > 0) {
  }
}

unsigned TakePendingSignals() {
  const unsigned pending = gPending.exchange(0);
  if (pending != 0) DrainSignalWake();
  return pending;
}

}  // namespace qz::platform
