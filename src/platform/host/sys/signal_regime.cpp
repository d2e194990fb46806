#include "platform/host/sys/signal_regime.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/host/sys/signal_action.h"

namespace qz::platform {
namespace {

// Linux's signals whose default action is to end the process (with or
// without a core file); the real-time signals are added at run time.
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                           SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSYS};

// A terminal's mode and the bytes that undo a program's settings on it:
// for a full screen those of the end, the screen's rows among them (up
// to 25 rows of 80 characters of up to 4 bytes, their line ends and the
// modes). The rest is meaningful only while `set` is 1.
struct TerminalState {
  volatile sig_atomic_t set = 0;
  int fd = 0;
  termios mode{};
  char bytes[9 * 1024]{};
  std::size_t length = 0;
};

struct PartialFile {
  volatile sig_atomic_t set = 0;
  char path[PATH_MAX]{};
};

// Everything a handler touches is plain data prepared beforehand, all
// zero at the start: it lies in memory the program gets zeroed, and no
// code runs at start-up to clear it or touches its pages.
struct Regime {
  bool installed = false;
  // The ending signals' handlers are set: at the first thing to undo.
  bool handling = false;
  TerminalState restore;
  TerminalState resume;  // the mode set again on SIGCONT
  PartialFile partial;
  std::array<struct sigaction, NSIG> old{};
  std::array<struct sigaction, NSIG> mine{};  // what the regime set last
  std::array<bool, NSIG> saved{};
};
constinit Regime gRegime;

// Changes the plain data with every signal blocked, so that no handler
// sees it half written.
template <class F>
void Guarded(F change) {
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  change();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void Apply(const TerminalState& t, bool withBytes) {
  if (t.set == 0 || !InForeground(t.fd)) return;
  if (withBytes && t.length > 0) (void)!::write(t.fd, t.bytes, t.length);
  ::tcsetattr(t.fd, TCSANOW, &t.mode);
}

void Keep(TerminalState& t, int fd, const termios& mode, std::string_view bytes) {
  t.set = 0;
  t.fd = fd;
  t.mode = mode;
  t.length = std::min(bytes.size(), sizeof t.bytes);
  if (t.length > 0) std::memcpy(t.bytes, bytes.data(), t.length);
  t.set = 1;
}

// Sets a handler; the first time for a signal, keeps what it replaced.
// No call is restarted after an ending signal, which ends the process.
void SetHandler(int sig, void (*handler)(int)) {
  const auto i = static_cast<std::size_t>(sig);
  gRegime.mine[i] = SetSignalHandler(sig, handler, 0, gRegime.saved[i] ? nullptr : &gRegime.old[i]);
  gRegime.saved[i] = true;
}

void SetInfoHandler(int sig, void (*handler)(int, siginfo_t*, void*)) {
  const auto i = static_cast<std::size_t>(sig);
  gRegime.mine[i] = SetSignalInfoHandler(sig, handler, 0, gRegime.saved[i] ? nullptr : &gRegime.old[i]);
  gRegime.saved[i] = true;
}

// The partial file deleted, then the terminal restored.
void UndoBeforeTheEnd() {
  if (gRegime.partial.set != 0) {
    gRegime.partial.set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    (void)::unlink(gRegime.partial.path);
  }
  Apply(gRegime.restore, true);
}

// A fault of an instruction of the program's own, which the kernel sent
// (a signal that kill or raise sent has a code of zero or below).
bool IsFaultOfAnInstruction(int sig, const siginfo_t* info) {
  const bool synchronous = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
  return synchronous && info != nullptr && info->si_code > 0;
}

// Ends the process as `sig` would, with its default action.
void RaiseDefault(int sig) {
  SetSignalHandler(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
}

// A fault ends the process where it happened, with its address and code
// for the core file and a debugger: the default action is set and the
// handler returns, so that the instruction runs again and faults again.
// A raised one would be a new signal from inside the handler.
extern "C" void OnEndingSignal(int sig, siginfo_t* info, void*) {
  if (!IsFaultOfAnInstruction(sig, info)) {
    EndBySignal(sig);
    return;
  }
  UndoBeforeTheEnd();
  SetSignalHandler(sig, SIG_DFL);
}

extern "C" void OnContinue(int) {
  const int savedErrno = errno;
  Apply(gRegime.resume, false);
  errno = savedErrno;
}

extern "C" void OnStop(int sig) {
  const int savedErrno = errno;
  Apply(gRegime.restore, true);
  RaiseDefault(sig);
  // Continued: the stop is taken again, and the continue handler has set
  // the mode again.
  SetHandler(sig, OnStop);
  errno = savedErrno;
}

}  // namespace

void EndBySignal(int sig) {
  UndoBeforeTheEnd();
  RaiseDefault(sig);
}

bool InForeground(int fd) {
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();
}

std::vector<int> EndingSignals() {
  std::vector<int> sigs(std::begin(kEnding), std::end(kEnding));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
  return sigs;
}

void InstallSignalRegime() {
  if (gRegime.installed) return;
  SetHandler(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) fails with EFBIG, a full
  // disk for that file, instead of ending the program.
  SetHandler(SIGXFSZ, SIG_IGN);
  gRegime.installed = true;
}

void RemoveSignalRegime() {
  for (std::size_t i = 0; i < gRegime.saved.size(); ++i) {
    if (gRegime.saved[i]) RestoreSignalHandler(static_cast<int>(i), gRegime.old[i], gRegime.mine[i]);
    gRegime.saved[i] = false;
  }
  gRegime.installed = false;
  gRegime.handling = false;
}

namespace {

// Until the program has set something to undo, an ending signal's default
// action is what the handler would do (nothing to undo, then the end by
// that signal), so the handlers (some fifty calls) wait for the first
// thing to undo; they are set before it is kept.
void HandleEndingSignals() {
  if (!gRegime.installed || gRegime.handling) return;
  for (int sig : EndingSignals()) SetInfoHandler(sig, OnEndingSignal);
  gRegime.handling = true;
}

}  // namespace

void SetTerminalRestore(int fd, const termios& mode, std::string_view bytes) {
  HandleEndingSignals();
  Guarded([&] { Keep(gRegime.restore, fd, mode, bytes); });
}

// Set and cleared for every file a copy makes, so without blocking the
// signals: the handler reads the path only once it sees the mark, which
// is set after the path is whole and taken away before it changes (the
// fences keep the compiler from moving the path's bytes across them).
void SetPartialFile(std::string_view hostPath) {
  HandleEndingSignals();
  gRegime.partial.set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (hostPath.empty() || hostPath.size() >= sizeof gRegime.partial.path) return;  // no such host path
  std::memcpy(gRegime.partial.path, hostPath.data(), hostPath.size());
  gRegime.partial.path[hostPath.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gRegime.partial.set = 1;
}

void ClearPartialFile() { gRegime.partial.set = 0; }

void ClearTerminalRestore() {
  Guarded([] { gRegime.restore.set = 0; });
}

void SetStopAndContinueMode(int fd, const termios& mode) {
  HandleEndingSignals();
  Guarded([&] { Keep(gRegime.resume, fd, mode, {}); });
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
}

void ClearStopAndContinueMode() {
  Guarded([] { gRegime.resume.set = 0; });
}

}  // namespace qz::platform
