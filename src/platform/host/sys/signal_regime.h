// The programs' one signal regime, set by the program frame at start: a
// write to a closed pipe fails with EPIPE instead of ending the program
// (SIGPIPE is ignored), a write past the file-size limit fails with EFBIG
// (SIGXFSZ is ignored), and every other signal whose default action ends
// the process first undoes what the program set on its terminal, then ends
// the process as that signal would: a fault of one of the program's
// instructions (SEGV, BUS, ILL, FPE sent by the kernel) by happening
// again at its place, so that a core file shows where. A unit that acts
// on a signal itself (the full-screen console's break, end and job-control
// signals) sets its handler over the regime's and puts the regime's back
// afterwards.
#pragma once

#include <termios.h>

#include <string_view>
#include <vector>

namespace qz::platform {

// Installs the regime; again after RemoveSignalRegime. Idempotent.
// SIGPIPE and SIGXFSZ are ignored at once; the ending signals' handlers are set with
// the first thing there is to undo (SetTerminalRestore, SetPartialFile,
// SetStopAndContinueMode): before it, the default action of a signal
// ends the process just as the handler would. A signal ignored since the
// program's start stays so until then.
void InstallSignalRegime();
// Puts back the dispositions found at installation (tests), on each
// signal only while the regime's handler is still the one set there.
void RemoveSignalRegime();

// What an ending signal undoes: `bytes` are written to `fd`, then `mode`
// is set on it. Both are copied here beforehand, as a handler may use
// nothing else; on a terminal they happen only while the program is in
// its foreground (a background process would be stopped by them).
void SetTerminalRestore(int fd, const termios& mode, std::string_view bytes);
void ClearTerminalRestore();

// A file being written that would be left half written if the program
// ended now (the copy engine's target): an ending signal deletes it
// before anything else. One at a time; the path is copied here.
void SetPartialFile(std::string_view hostPath);
void ClearPartialFile();

// What an ending signal does, for a handler of the program's own that
// decides to end: the partial file deleted, the restore, then `sig` with
// its default action.
void EndBySignal(int sig);

// Job control of a program that keeps its own mode on a terminal (the
// print utility's keys): a stop puts the restore mode back first, and
// the continue sets `mode` again, each only in the foreground.
void SetStopAndContinueMode(int fd, const termios& mode);
void ClearStopAndContinueMode();

// Whether the program's process group is the foreground one of terminal
// `fd`; true when `fd` is no terminal.
bool InForeground(int fd);

// Every signal that can be caught and whose default action ends the
// process, SIGPIPE and SIGXFSZ aside.
std::vector<int> EndingSignals();

}  // namespace qz::platform
