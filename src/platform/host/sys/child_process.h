// Programs the host layer starts and waits for: the printer command of a
// port and the virtual printer. Every child starts the same way: its
// standard input is the descriptor given, its standard output the
// program's standard error (its messages, and a spooler's "request id",
// are not the program's screen lines), the extra descriptors on the
// numbers asked for, and no other descriptor of the program, so that a
// command on another port sees the end of its input when the program
// closes it. SIGPIPE, SIGTERM, the job-control signals, SIGWINCH and
// SIGCHLD have their default actions, whatever the program set: the
// program ignores SIGPIPE, which a command must not inherit.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/sys/sys_io.h"

namespace qz::platform {

// What the child does with the signals that end a program from its
// terminal (INT, QUIT, HUP). The policies differ for a reason: a command is
// the user's and ends with the break key as the program does, while the
// virtual printer must finish printing what it was sent after the program
// ended.
enum class ChildSignals {
  kAsTheProgram,     // taken as the program takes them
  kBlockedAtStart,   // blocked at the start; the child ignores them before
                     // it lets them in
};

// A descriptor of the program that the child has as number `as` (on 1 in
// place of the program's standard error).
struct ChildFd {
  int fd;
  int as;
};

struct ChildCall {
  std::vector<std::string> argv;  // argv[0] is the program's path
  int input = -1;                 // its standard input
  std::vector<ChildFd> extra;
  ChildSignals signals = ChildSignals::kAsTheProgram;
};

// Starts the child; answers 0 with its `pid`, or the errno of the failure.
int SpawnChild(const ChildCall& call, pid_t& pid);

// Waits for child `pid` to end (again after EINTR); its wait status, or
// none when it cannot be waited for (already reaped elsewhere).
std::optional<int> ReapChild(pid_t pid);

// A pipe whose ends are closed on exec; 0 or the errno of the failure.
int OpenPipe(Fd& readEnd, Fd& writeEnd);

}  // namespace qz::platform
