// The terminal back end of the console: the controlling terminal in raw
// mode on its alternate screen, drawn by the renderer, its input decoded
// into keys and mouse reports.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/term/terminal_traits.h"

namespace qz::platform {

// The bytes that undo the modes the console set on such a terminal (also
// what a crash writes).
std::string TerminalRestoreString(const TerminalTraits& traits);

// The bytes of the end: the modes undone, then the console's rows down to
// the cursor as plain lines on the normal screen; a terminal without an
// alternate screen is cleared first, so that they stand at its top.
std::string TerminalEndString(const TerminalTraits& traits, const Console& con);

// Opens /dev/tty and sets `start` from what the terminal can show; null
// when there is no controlling terminal.
std::unique_ptr<ConsoleDevice> OpenTerminal(Machine& m, ConsoleStart& start);

// The poll timeout of a pump that waits `wait` (kWaitForever: -1, no
// timeout), shortened to what is left of the Esc timeout while the start
// of a key sequence waits for its rest, `sinceInput` after the last byte.
int PumpPollTimeout(std::chrono::milliseconds wait, bool sequencePending, std::chrono::milliseconds sinceInput);

// Makes the controlling terminal the console of this program, opened when
// the console is first used. Full-screen programs call it at start-up.
void UseTerminalConsole();

}  // namespace qz::platform
