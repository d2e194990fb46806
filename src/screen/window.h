// The window unit: up to twenty window types (size and frame style) and
// framed windows over the screen, stacked at most ten deep. An open
// window is the current viewport, (1, 1) its top-left frame corner;
// closing the top window puts back the viewport and the screen it covered.
#pragma once

#include <cstdint>

namespace qz {

// Frame styles of a window type; style 0 (character 0 everywhere) is
// drawn by WinDrawFrame but not accepted for a type.
enum WinFrameStyle : std::int16_t {
  kFrameNull = 0,
  kFrameBlank = 1,
  kFrameSingle = 2,
  kFrameDouble = 3,
};

// The elements of the frame character table.
enum WinFrameElement : std::int16_t {
  kFrameTopLeft,
  kFrameTopRight,
  kFrameBottomLeft,
  kFrameBottomRight,
  kFrameHorizontal,
  kFrameVertical,
  kFrameLeftT,
  kFrameRightT,
  kFrameTopT,
  kFrameBottomT,
};

inline constexpr std::int16_t kWinDefinitionCount = 20;
inline constexpr std::int16_t kWinStackDepth = 10;

// Code page 437 character of a frame element in a style 0..3; 0 for
// values outside the table.
std::uint8_t WinFrameChar(WinFrameElement element, std::int16_t style);

void WinInit();
void WinDefine(std::int16_t n, std::int16_t width, std::int16_t height, std::int16_t style);
void WinClearDefinitions();
void WinDrawFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t attr,
                  std::int16_t style);
void WinOpen(std::int16_t n, std::int16_t x, std::int16_t y, std::uint16_t attr);
void WinClose();
void WinDivider(std::int16_t row);

// Number of open windows, 0..10.
std::int16_t WinCount();

}  // namespace qz
