// The video unit: video mode and colour choice, the named palette, cell
// and string output, fills, ten save buffers, the cursor and the beep.
// Positions are in the coordinates of the current viewport.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

// The palette; VidInit sets it for the kind of screen.
extern std::uint8_t vidDefault, vidBlink, vidBlue, vidGreen, vidRed, vidBright, vidBlueBack,
    vidGreenBack, vidRedBack, vidNormal, vidHigh, vidUnderline, vidHighUnderline, vidBlinkNormal,
    vidBlinkHigh, vidBlinkUnderline, vidBlinkHighUnderline, vidReverse, vidBlinkReverse;
extern std::uint8_t vidCyan, vidMagenta, vidBrown, vidLightGray, vidLightBlue, vidLightRed,
    vidLightGreen, vidLightCyan, vidLightMagenta, vidYellow, vidWhite, vidCyanBack, vidMagentaBack,
    vidBrownBack, vidLightGrayBack;

extern std::uint8_t vidAdapter;
extern std::uint8_t vidMode;
extern bool vidColour;
extern std::uint16_t vidStartAttr;
// Settings of the console output: retrace-synchronised access on CGA, and
// text written straight into video memory rather than through the BIOS.
extern bool vidSnowCheck;
extern bool vidDirectVideo;

inline constexpr std::int16_t kVidBufferCount = 10;

void VidInit(std::int16_t mode);
// One of the screen switches the programs share, judged by its first
// three characters: /C+ /C- (snow checking), /B+ /B- (BIOS output),
// /Vm /Vc /Va (monochrome, colour, as found), the letters in either case.
// Takes it and returns true, or false when `arg` is none of them.
bool VidTakeSwitch(std::string_view arg);
void VidDone();
std::uint8_t VidReadAttr(std::int16_t x, std::int16_t y);
std::int16_t VidFindFreeBuffer();
void VidSaveArea(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t slot);
void VidRestoreArea(std::int16_t x, std::int16_t y, std::int16_t slot);
void VidFreeBuffer(std::int16_t slot);
void VidGotoXY(std::int16_t x, std::int16_t y);
void VidSetCursorShape(std::int16_t start, std::int16_t end);
void VidSetCursorKind(std::int16_t kind);
std::int16_t VidCursorKind();
void VidClearScreen();
// VidFill and VidWrite write through the console's text output: the
// position they reach is taken in the console's text window, so they land
// where asked only while that window is the whole screen (as it is unless
// a program has set one, such as the copy's output area). A caller that
// draws while a smaller window is set selects the whole screen first and
// puts the window and cursor back afterwards. Both leave the console's
// cursor after the text and its attribute at the one written.
void VidFill(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t attr,
             std::uint8_t ch);
// Writes into video memory at once, whatever the console's text window.
void VidPutChar(std::int16_t x, std::int16_t y, std::uint16_t attr, std::uint8_t ch);
void VidWrite(std::int16_t x, std::int16_t y, std::uint16_t attr, std::string_view text);
void VidBeep(std::int16_t kind);

// A save buffer's recorded size (for tests and the window unit): width in
// cells, height in rows, size in bytes; whether it holds a buffer.
struct VidBufferInfo {
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t size = 0;
  bool held = false;
};
VidBufferInfo VidBufferState(std::int16_t slot);

}  // namespace qz
