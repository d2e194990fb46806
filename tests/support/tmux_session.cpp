#include "tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace qz::test {
namespace {

const char* const kTmux = "/usr/bin/tmux";

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const Env& env, const std::string& cwd, int cols,
                         int rows)
    : socket_(dir_ / "sock"), env_(env) {
  // No status line (the pane is the whole window), the pane kept after
  // the program ends, and keys passed on without tmux's own Esc delay.
  dir_.Write("tmux.conf",
             "set -g status off\nset -g remain-on-exit on\nset -sg escape-time 0\n"
             "set -g default-terminal screen\n");
  std::string command = "exec ";
  for (const auto& a : argv) command += ShellQuote(a) + " ";
  Tmux({"-f", dir_ / "tmux.conf", "new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), "-c",
        cwd, "-s", "t", command});
}

TmuxSession::~TmuxSession() { Tmux({"kill-server"}); }

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-S", socket_};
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
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int TmuxSession::WaitExit(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    std::istringstream in(Tmux({"display-message", "-p", "-t", "t", "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}"}));
    int dead = 0, status = -1, sig = 0;
    in >> dead >> status >> sig;
    if (dead == 1) return sig > 0 ? 128 + sig : status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int TmuxSession::Pid() {
  std::istringstream in(Tmux({"display-message", "-p", "-t", "t", "#{pane_pid}"}));
  int pid = -1;
  in >> pid;
  return pid;
}

}  // namespace qz::test
