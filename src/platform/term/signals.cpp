#include "platform/term/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/console/console.h"
#include "platform/host/dos/files.h"
#include "platform/host/sys/signal_action.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/sys/signal_regime.h"

namespace qz::platform {
namespace {

constexpr int kWakeSignals[] = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH};

// Everything a handler touches is plain data prepared beforehand.
struct SignalState {
  bool installed = false;
  int wakeFd = -1;  // the write end of the self-pipe
  struct sigaction old[std::size(kWakeSignals)];
  struct sigaction mine[std::size(kWakeSignals)];  // what was set here
};
SignalState gSig;
// The self-pipe that wakes the input loop, owned here; the handler writes
// to its write end through gSig.wakeFd.
struct WakePipe {
  Fd read;
  Fd write;
};
WakePipe gWake;
std::atomic<unsigned> gPending{0};

unsigned FlagOf(int sig) {
  switch (sig) {
    case SIGINT: return kSigInt;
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
  // A break that comes again before the loop took the first: the program
  // is held in a call that does not return (a terminal that takes no more
  // output), so the signal ends it as the regime's ending signals do.
  const unsigned flag = FlagOf(sig);
  if ((gPending.fetch_or(flag) & flag) != 0 && sig == SIGINT) EndBySignal(sig);
  const char b = 1;
  if (gSig.wakeFd >= 0) (void)!::write(gSig.wakeFd, &b, 1);
  errno = savedErrno;
}

}  // namespace

void InstallTerminalSignals(int ttyFd, const termios& saved, std::string_view restore) {
  // Every other ending signal is the regime's: it writes the restore string
  // and sets the mode as found before the signal ends the program.
  InstallSignalRegime();
  SetTerminalRestore(ttyFd, saved, restore);
  if (gSig.installed) return;
  // Without the pipe the flags are still set; the loop then sees them at
  // its next turn instead of at once.
  if (int fds[2]; Sys().pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    gWake.read = Fd(fds[0]);
    gWake.write = Fd(fds[1]);
    gSig.wakeFd = fds[1];
  }
  std::size_t k = 0;
  for (int sig : kWakeSignals) {
    gSig.mine[k] = SetSignalHandler(sig, OnWakeSignal, SA_RESTART, &gSig.old[k]);
    ++k;
  }
  gSig.installed = true;
}

void RearmStopSignal() {
  SetSignalHandler(SIGTSTP, OnWakeSignal);
}

void RemoveTerminalSignals() {
  if (!gSig.installed) return;
  std::size_t k = 0;
  for (int sig : kWakeSignals) {
    RestoreSignalHandler(sig, gSig.old[k], gSig.mine[k]);
    ++k;
  }
  ClearTerminalRestore();
  gSig.wakeFd = -1;
  gWake.read.Close();
  gWake.write.Close();
  gSig.installed = false;
  gPending.store(0);
}

int SignalWakeFd() { return gWake.read.Get(); }

void DrainSignalWake() {
  if (!gWake.read.IsOpen()) return;
  char buf[64];
  while (::read(gWake.read.Get(), buf, sizeof buf) > 0) {
  }
}

unsigned TakePendingSignals() {
  const unsigned pending = gPending.exchange(0);
  if (pending != 0) DrainSignalWake();
  return pending;
}

}  // namespace qz::platform
