// What the terminal tests of the full-screen programs share: the run of a
// program between two snapshots of the terminal's mode, and the screen of
// a tmux session as 25 rows of text, waited for.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"

namespace qz::test {

// A shell script that runs `run` between two snapshots of the terminal's
// mode (stty -g) into host files `before` and `after`, each renamed into
// place whole, says "EXIT <status>" and then keeps the pane.
std::string RunKeepingTerminalMode(const std::string& run, const std::string& before, const std::string& after);

// The 25 rows of the screen as text (trailing blanks cut).
std::vector<std::string> ScreenRows(TmuxSession& s);

// Waits until the screen is `want` (at once, when `timeoutMs` is 0): "",
// or a report of the rows that differ.
std::string WaitScreen(TmuxSession& s, const std::vector<std::string>& want, int timeoutMs = kWaitMs);

}  // namespace qz::test
