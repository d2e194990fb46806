// The terminal back end of the console: the controlling terminal in raw
// mode on its alternate screen, drawn by the renderer, its input decoded
// into keys and mouse reports.
#pragma once

#include <memory>

#include "platform/console.h"

namespace qz::platform {

// Opens /dev/tty and sets `start` from what the terminal can show; null
// when there is no controlling terminal.
std::unique_ptr<ConsoleDevice> OpenTerminal(Machine& m, ConsoleStart& start);

}  // namespace qz::platform
