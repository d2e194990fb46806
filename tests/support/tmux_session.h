// A program run as a user runs a full-screen program: in a detached tmux
// session of its own server (no configuration file), 80 x 25 without a
// status line, driven with send-keys and read with capture-pane (as text,
// or with -e as text and SGR attributes).
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace qz::test {

class TmuxSession {
 public:
  // Starts `argv` in host directory `cwd` with only `env` (plus PATH and
  // a neutral locale; tmux sets TERM). The pane stays after the program
  // ends, so its exit status and last screen can be read.
  TmuxSession(const std::vector<std::string>& argv, const Env& env, const std::string& cwd, int cols = 80,
              int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names ("Up", "Enter", "Escape", "C-c", "F1") or text.
  void SendKeys(const std::vector<std::string>& keys);
  // Bytes exactly as given (send-keys -H), for sequences tmux has no name for.
  void SendBytes(const std::string& bytes);
  std::string Capture();         // the pane as text lines
  std::string CaptureStyled();   // with SGR escape sequences (-e)
  // Polls the pane until it shows `text`; false after `timeoutMs`.
  bool WaitFor(const std::string& text, int timeoutMs = kWaitMs);
  // Polls until the program has ended; its exit status, or -1 on timeout
  // (128 + signal when a signal ended it).
  int WaitExit(int timeoutMs = kWaitMs);
  // Process id of the program in the pane; -1 when it cannot be read.
  int Pid();
  // Runs a tmux command against this session's server; its output.
  std::string Tmux(const std::vector<std::string>& args);

 private:
  TempDir dir_;
  std::string socket_;  // the server's name (-L), unique as the folder's
  Env env_;
};

}  // namespace qz::test
