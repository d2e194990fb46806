/*
 * Starts real programs through SpawnChild and checks, from what they report about themselves,
 * which descriptors and signal state they got, and which error comes back when none starts.
 * RunChild makes the round trip: two pipes, spawn, input written, report read to its end, child
 * reaped. Its result is plain text in which a failure shows as a marker, so one string comparison
 * covers both.
 */
#include "platform/host/sys/child_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/host/sys/signal_action.h"
#include "platform/host/sys/sys_io.h"

namespace qz::platform {
namespace {

// Starts `argv` with "hallo\n" on its standard input and descriptor 3, or
// standard output when `reportOn` says so, into a pipe; what came through
// that pipe, once the child has ended with exit code 0.
std::string RunChild(std::vector<std::string> argv, ChildSignals signals, int reportOn = 3) {
  Fd inRead, inWrite, reportRead, reportWrite;
  if (OpenPipe(inRead, inWrite) != 0 || OpenPipe(reportRead, reportWrite) != 0) return "no pipe";
  pid_t pid = -1;
  if (const int err = SpawnChild({std::move(argv), inRead.Get(), {{reportWrite.Get(), reportOn}}, signals}, pid);
      err != 0) {
    return "not started: " + std::to_string(err);
  }
  inRead.Close();
  // While this process holds a write end itself, the read loop below never sees the end of the
  // pipe.
  reportWrite.Close();
  (void)WriteAll(inWrite.Get(), "hallo\n", 6);
  inWrite.Close();
  std::string report;
  char buf[512];
  // Read to the end before the reap: a child with more to say than the pipe holds cannot end until
  // someone reads it.
  for (ssize_t n; (n = ReadSome(reportRead.Get(), buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  const std::optional<int> status = ReapChild(pid);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) report += "[failed]";
  if (ReapChild(pid)) report += "[reaped twice]";
  return report;
}

std::string FdTarget(int fd) {
  char buf[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(SpawnChild, TheChildHasItsInputTheProgramsStandardErrorAsOutputAndNoOtherDescriptor) {
  const Fd stray(::fcntl(STDIN_FILENO, F_DUPFD, 20));  // not closed on exec
  ASSERT_TRUE(stray.IsOpen());
  // $$ stays the shell's pid, so readlink, a process of its own whose output is the substitution's
  // pipe, looks at the shell's descriptor 1. The closing exit 0 hides the status 1 of the test for
  // the stray descriptor when it finds nothing.
  const std::string script = "read line; echo in=$line >&3; echo out=$(readlink /proc/$$/fd/1) >&3;"
                             "[ -e /proc/$$/fd/" + std::to_string(stray.Get()) + " ] && echo stray >&3; exit 0";
  EXPECT_EQ(RunChild({"/bin/sh", "-c", script}, ChildSignals::kAsTheProgram),
            "in=hallo\nout=" + FdTarget(STDERR_FILENO) + "\n");
}

// The masks of /proc: bit n-1 for signal n.
TEST(SpawnChild, SignalPolicies) {
  struct sigaction pipeBefore {};
  // An ignored signal stays ignored across exec, so without a reset in SpawnChild the child's
  // SigIgn would show this one.
  SetSignalHandler(SIGPIPE, SIG_IGN, SA_RESTART, &pipeBefore);  // as the programs do
  const struct {
    ChildSignals signals;
    const char* blocked;
  } cases[] = {{ChildSignals::kAsTheProgram, "0000000000000000"},
               {ChildSignals::kBlockedAtStart, "0000000000000007"}};  // HUP, INT, QUIT
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.signals));
    const std::string report = RunChild({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, c.signals,
                                        STDOUT_FILENO);
    EXPECT_NE(report.find(std::string("SigBlk:\t") + c.blocked + "\n"), std::string::npos) << report;
    const std::size_t ign = report.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << report;
    // "SigIgn:\t" is 8 characters, so the hexadecimal mask starts at ign + 8; SIGPIPE, 13, is bit
    // 12, 0x1000.
    const unsigned long ignored = std::stoul(report.substr(ign + 8), nullptr, 16);
    EXPECT_EQ(ignored & (1UL << (SIGPIPE - 1)), 0U) << "SIGPIPE at its default";
  }
  ::sigaction(SIGPIPE, &pipeBefore, nullptr);
}

TEST(SpawnChild, AProgramThatCannotBeStartedIsItsErrno) {
  EXPECT_EQ(RunChild({"/nonexistent/program"}, ChildSignals::kAsTheProgram), "not started: 2");
  pid_t pid = -1;
  EXPECT_EQ(SpawnChild({{"/bin/sh"}, -1, {}, ChildSignals::kAsTheProgram}, pid), EBADF);
}

}  // namespace
}  // namespace qz::platform
