#include "tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <sstream>

namespace qz::test {
namespace {

const char* const kTmux = "/usr/bin/tmux";

}  // namespace

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const Env& env, const std::string& cwd, int cols,
                         int rows)
    : socket_("qz-" + dir_.Path().substr(dir_.Path().rfind('/') + 1)), env_(env) {
  std::string command = "exec ";
  for (const auto& a : argv) command += ShellQuote(a) + " ";
  // A server of its own with no configuration file, the user's or any
  // other: no status line (the pane is the whole window), the pane kept
  // after the program ends, and keys passed on without tmux's own Esc
  // delay. The options are set before the session's program starts.
  Tmux({"-f", "/dev/null", "set-option", "-g", "status", "off", ";", "set-option", "-g", "remain-on-exit", "on", ";",
        "set-option", "-sg", "escape-time", "0", ";", "set-option", "-g", "default-terminal", "screen", ";",
        "new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-c", cwd, "-s", "t", command});
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  // The server leaves its socket behind in tmux's folder for this user
  // (the environment given to tmux holds no TMUX_TMPDIR).
  ::unlink(("/tmp/tmux-" + std::to_string(::getuid()) + "/" + socket_).c_str());
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-L", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(kTmux, all, env_, dir_.Path(), {}, 20).out;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  for (unsigned char c : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.emplace_back(hex);
  }
  Tmux(args);
}

std::string TmuxSession::Capture() { return Tmux({"capture-pane", "-p", "-t", "t"}); }

std::string TmuxSession::CaptureStyled() { return Tmux({"capture-pane", "-p", "-e", "-t", "t"}); }

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) {
  return WaitUntil([&] { return Capture().find(text) != std::string::npos; }, timeoutMs);
}

int TmuxSession::WaitExit(int timeoutMs) {
  int result = -1;
  WaitUntil(
      [&] {
        std::istringstream in(
            Tmux({"display-message", "-p", "-t", "t", "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}"}));
        int dead = 0, status = -1, sig = 0;
        in >> dead >> status >> sig;
        if (dead == 1) result = sig > 0 ? 128 + sig : status;
        return dead == 1;
      },
      timeoutMs);
  return result;
}

int TmuxSession::Pid() {
  std::istringstream in(Tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"}));
  int pid = -1;
  in >> pid;
  return pid;
}

}  // namespace qz::test
