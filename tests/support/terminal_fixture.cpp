/*
 * Turns a tmux capture into a fixed screen of 25 rows, compares it with the rows a test wants, and
 * builds the shell script that records the terminal's mode around a command.
 */
#include "terminal_fixture.h"

namespace qz::test {

std::string RunKeepingTerminalMode(const std::string& run, const std::string& before, const std::string& after) {
  return WriteWhole("stty -g", before) + "; " + run + "; echo EXIT $?; " + WriteWhole("stty -g", after) +
         "; exec sleep 600";
}

std::vector<std::string> ScreenRows(TmuxSession& s) {
  auto lines = Lines(s.Capture());
  lines.resize(25);
  return lines;
}

std::string WaitScreen(TmuxSession& s, const std::vector<std::string>& want, int timeoutMs) {
  std::vector<std::string> got = ScreenRows(s);
  // Each poll refreshes got, so the report below describes the last screen compared.
  if (got == want || (timeoutMs > 0 && WaitUntil([&] { return (got = ScreenRows(s)) == want; }, timeoutMs))) {
    return "";
  }
  std::string report;
  for (std::size_t r = 0; r < want.size(); ++r) {
    if (got[r] != want[r]) report += "row " + std::to_string(r + 1) + ": got \"" + got[r] + "\" want \"" + want[r] + "\"\n";
  }
  return report;
}

}  // namespace qz::test
