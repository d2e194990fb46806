// The text viewer ZEIGTEXT: shows one text file full-screen, line by line
// through the text library, and scrolls it by line and by page with the
// cursor keys and the mouse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

inline constexpr std::int16_t kViewRows = 22;    // rows 2..23 of the screen
inline constexpr int kViewLineWidth = 79;        // column 80 is never written
inline constexpr std::int16_t kViewRefused = -4;  // a program or binary file name

extern std::string viewFileName;
extern std::uint16_t viewTitleAttr;
extern std::uint16_t viewStatusAttr;
extern std::uint16_t viewTextAttr;
extern std::uint16_t viewKeyAttr;
// Whether the text library has been set up (the clean-up releases it).
extern bool viewTexInited;
// The line numbers in the first and the last filled text row, and the
// file's line count.
extern std::int16_t viewTop;
extern std::int16_t viewBottom;
extern std::int16_t viewCount;

// The program's banner (code page 437).
std::string ViewBanner();

// Start-up step of the unit: the default file name, nothing set up.
void ViewInit();

// The units below the viewer, started lower layers first.
void ViewStartUnits();
// The four attributes, by vidColour.
void ViewChooseAttributes();

// The whole run after the command line has been taken; returns when the
// viewer ends normally (Enter, Esc).
void ViewMain();
void ViewParseArgs();
// The text at the current text number, exactly 79 characters wide.
std::string ViewLine();
void ViewScroll();
// Nothing when code is 0; otherwise cleans up, writes the error line and
// ends the program with exit code 0.
void ViewFail(std::int16_t code);
[[noreturn]] void ViewUsage();
void ViewCleanup();

// The German text of an error code (without "Fehler : ").
std::string ViewErrorText(std::int16_t code);
// Whether a file name names a program or binary file.
bool ViewRefusedName(std::string_view name);

// The pieces of ViewScroll: the frame of the screen, one page from
// viewTop on, and one key, which answers what the loop does next.
enum class ViewNext { kKeys, kRedraw, kDone };
void ViewDrawLayout();
void ViewDrawPage();
ViewNext ViewKey(std::int16_t kind, std::uint8_t code);

}  // namespace qz
