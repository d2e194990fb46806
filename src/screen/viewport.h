// Viewports: eleven coordinate frames of the screen, number 0 the whole
// screen. Every screen operation takes its positions in the current one.
#pragma once

#include <cstdint>

namespace qz {

struct VportRecord {
  std::int16_t x0 = 0;  // origin column and row (screen coordinates)
  std::int16_t y0 = 0;
  std::int16_t x1 = 0;  // far corner column and row
  std::int16_t y1 = 0;
  std::int16_t dx = 1;  // column and row steps, +1 or -1
  std::int16_t dy = 1;
  std::uint8_t active = 0;
};

inline constexpr std::int16_t kVportCount = 11;

void VportInit();
// Conversion by the current viewport, without range check.
void VportToScreen(std::int16_t x, std::int16_t y, std::int16_t& col, std::int16_t& row);
bool VportInside(std::int16_t x, std::int16_t y);
std::int16_t VportCurrent();
void VportSelect(std::int16_t n);
std::int16_t VportFindFree();
void VportDefine(std::int16_t n, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void VportRelease(std::int16_t n);
void VportGet(std::int16_t n, VportRecord& out);

}  // namespace qz
