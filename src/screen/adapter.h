// Display adapter detection. On this host the adapter stands for what the
// terminal can show: a colour terminal is a VGA card, one without colour
// (or with NO_COLOR set) a Hercules monochrome card.
#pragma once

#include <cstdint>

namespace qz {

// Start-up step of the detection unit.
void AdapterInit();

// Adapter code 0..10 (0 when the platform recognises none).
std::uint8_t VidDetectAdapter();

}  // namespace qz
