// The installer: copies the product from the medium it is started from
// (drive A: or B:) onto a hard disk chosen from a menu (C: to F:), into a
// directory the user may edit, and writes the start batch file KALKULO.BAT
// into the root of that disk unless one is there. One fixed full-screen
// layout; a lower box explains the current step.
#pragma once

#include <cstdint>
#include <string>

#include "screen/menu.h"

namespace qz {

// The hard-disk menu, created at start, destroyed at the end.
extern Menu* InstDriveMenu;

// The main procedure: starts the units, runs the dialogs, ends with 0.
[[noreturn]] void InstMain();

void InstParseArgs();
[[noreturn]] void InstUsage();
void InstPrepare();
void InstDrawScreen();
void InstMainMenu();
void InstFinish();
// The path dialog and the copy for menu item 1..4 (C: to F:); true when
// the user left the path field with Esc.
bool InstInstall(std::int16_t item);
// The lower box's title and four lines for kind 1, 2 or 3.
void InstExplain(std::int16_t kind);
// The last box: waits for Enter or Esc and answers its code.
std::uint8_t InstEndDialog();
// Bracket drawing that may happen while the copy's output area is the
// console's text window: the first selects viewport 0 and the whole screen
// as the window (what VidWrite needs), the second puts window, cursor and
// viewport back. One slot: the two are not nested.
void InstSaveScreenState();
void InstRestoreScreenState();

// Writes the start batch file into the root of `drive` ("C:") for target
// `path`, unless one is there: whole under a temporary name beside it, then
// moved into place only while no file of that name is there, so that no one
// sees it half written and one that appears meanwhile is left as it is. A
// failure is said in the output area and answered (0 when there is one).
std::int16_t InstWriteBatch(const std::string& drive, const std::string& path);

// The banner line (code page 437).
std::string InstBanner();

}  // namespace qz
