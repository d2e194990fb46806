/*
 * Starts child programs through posix_spawn with a fixed set of descriptors and signal actions,
 * and collects their end. SpawnChild copies the wanted descriptors out of the way, records the
 * moves, the closing of the rest and the signals in a SpawnSetup, then spawns with it. The pid it
 * fills in is what ReapChild waits for.
 */
#include "platform/host/sys/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/sys/sys_io.h"

extern char** environ;

namespace qz::platform {
namespace {

constexpr int kDefaultSignals[] = {SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGCHLD};
constexpr int kTerminalEndSignals[] = {SIGINT, SIGQUIT, SIGHUP};

// The set-up of a spawn, destroyed with it.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

void SetSignals(posix_spawnattr_t& attr, ChildSignals signals) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  // The mask replaces the one the child would inherit, so these three are the only signals
  // blocked; otherwise the program's own mask passes on.
  if (signals == ChildSignals::kBlockedAtStart) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : kTerminalEndSignals) sigaddset(&blocked, sig);
    posix_spawnattr_setsigmask(&attr, &blocked);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  // The system heeds the default set and the mask only where their flags are set.
  posix_spawnattr_setflags(&attr, flags);
}

}  // namespace

int SpawnChild(const ChildCall& call, pid_t& pid) {
  if (call.argv.empty()) return EINVAL;
  // The order matters: an extra entry for descriptor 1 is moved after standard error and so takes
  // its place.
  std::vector<ChildFd> fds{{call.input, STDIN_FILENO}, {STDERR_FILENO, STDOUT_FILENO}};
  fds.insert(fds.end(), call.extra.begin(), call.extra.end());
  int highest = STDERR_FILENO;  // standard error is the program's own
  // With extras on 3 and 4 this is 4: the copies start at 5, and the child closes everything from
  // 5 up.
  for (const ChildFd& f : fds) highest = std::max(highest, f.as);
  // The child's descriptors are set one after the other: a source that is
  // also a later number (a file opened as descriptor 3, where another
  // goes) would be overwritten before it is moved. Copies above every
  // number cannot be.
  std::vector<Fd> copies;
  for (const ChildFd& f : fds) {
    copies.emplace_back(f.fd < 0 ? -1 : Sys().fcntl(f.fd, F_DUPFD_CLOEXEC, highest + 1));
    if (!copies.back().IsOpen()) return f.fd < 0 ? EBADF : errno;
  }
  SpawnSetup setup;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    posix_spawn_file_actions_adddup2(&setup.actions, copies[i].Get(), fds[i].as);
  }
  // Comes after the moves, since it closes the copies they are made from.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1);
  SetSignals(setup.attr, call.signals);
  std::vector<std::string> argvStore = call.argv;
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawn returns the error number itself and does not search PATH for the program.
  return Sys().posix_spawn(&pid, argvStore[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ);
}

std::optional<int> ReapChild(pid_t pid) {
  int status = 0;
  const pid_t got = RetryEintr([&] { return Sys().waitpid(pid, &status, 0); });
  if (got < 0) return std::nullopt;
  return status;
}

int OpenPipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (Sys().pipe2(fds, O_CLOEXEC) != 0) return errno;
  readEnd = Fd(fds[0]);
  writeEnd = Fd(fds[1]);
  return 0;
}

}  // namespace qz::platform
