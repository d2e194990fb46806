// Signals while the terminal is in use. The break key and the job-control
// signals (INT, TSTP, CONT, WINCH) only set a flag and wake the input loop
// through a self-pipe; the loop acts on them. An INT that comes again
// before the loop took the first ends the program at once, as the
// regime's signals do. Every other ending signal (TERM and HUP among them)
// is the signal regime's (platform/host/signal_regime.h): it deletes the
// file the copy engine is writing, writes the end prepared at the last
// flush (the modes undone, the screen's rows on the normal screen), resets
// the terminal mode and ends the program as the signal would: nothing else
// is safe inside a handler. While the console has a break handler
// installed, the break key (SIGINT) calls it instead of setting its flag.
#pragma once

#include <termios.h>

#include <string_view>

namespace qz::platform {

enum PendingSignal : unsigned {
  kSigInt = 1,
  kSigTstp = 8,
  kSigCont = 16,
  kSigWinch = 32,
};

// Installs the handlers. An ending signal writes `restore` to `ttyFd` and
// sets `saved` on it. Call again to change the restore string.
void InstallTerminalSignals(int ttyFd, const termios& saved, std::string_view restore);
// After a stop with the default action: takes SIGTSTP again.
void RearmStopSignal();
// Puts back the dispositions found at installation, on each signal only
// while the handler set here is still the one there.
void RemoveTerminalSignals();

// The read end of the self-pipe: readable when a flag was set.
int SignalWakeFd();
// Empties the self-pipe (when poll found it readable).
void DrainSignalWake();
// Takes (and clears) the flags set since the last call.
unsigned TakePendingSignals();

}  // namespace qz::platform
