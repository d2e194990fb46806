// A program run in GNU screen, as users of it run one: a detached
// session of its own (its own socket folder, the configuration given,
// 80 x 24), driven with "stuff" and read with "hardcopy".
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace qz::test {

class GnuScreenSession {
 public:
  // Starts `argv` in host directory `cwd` with `env` (plus PATH and a
  // neutral locale) under the settings of `screenrc` (its text).
  GnuScreenSession(const std::vector<std::string>& argv, const Env& env, const std::string& cwd,
                   const std::string& screenrc);
  ~GnuScreenSession();
  GnuScreenSession(const GnuScreenSession&) = delete;
  GnuScreenSession& operator=(const GnuScreenSession&) = delete;

  // Bytes typed into the window.
  void Stuff(const std::string& bytes);
  // The window's text lines as screen's hardcopy writes them.
  std::vector<std::string> Hardcopy();
  // A UTF-8 line as the hardcopy holds it: screen writes the low eight
  // bits of each character's code (ä as 0xE4, ─ U+2500 as 0x00).
  static std::string AsHardcopy(const std::string& utf8);
  // Polls the hardcopy until a line holds `text`; false after `timeoutMs`.
  bool WaitFor(const std::string& text, int timeoutMs = kWaitMs);

 private:
  int Screen(const std::vector<std::string>& args);
  TempDir dir_;
  Env env_;
  int copies_ = 0;
};

}  // namespace qz::test
