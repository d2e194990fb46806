/*
 * Keeps a table of coordinate frames and turns positions in the selected one into screen columns
 * and rows. VportInit must run first, since it marks entry 0, the whole 80 by 25 screen, as
 * active. A new frame is found free, defined in terms of the current one and then selected; before
 * it can be released, another must be selected.
 */
#include "screen/viewport.h"

#include <array>
#include <cstdlib>

namespace qz {
namespace {

constexpr VportRecord kWholeScreen{1, 1, 80, 25, 1, 1, 1};

std::array<VportRecord, kVportCount> vportTable;
std::int16_t vportCurrent = 0;

bool OnScreen(int col, int row) { return col >= 1 && col <= 80 && row >= 1 && row <= 25; }

std::int16_t Sign(int v) { return static_cast<std::int16_t>(v > 0 ? 1 : v < 0 ? -1 : 0); }

}  // namespace

void VportInit() {
  vportTable.fill(VportRecord{});
  vportTable[0] = kWholeScreen;
  vportCurrent = 0;
}

void VportToScreen(std::int16_t x, std::int16_t y, std::int16_t& col, std::int16_t& row) {
  const VportRecord& v = vportTable[static_cast<std::size_t>(vportCurrent)];
  // The step's sign lets one formula serve both directions. With x0 = 10 and dx = 1, x = 3 gives
  // |13| - 1 = 12; with x0 = 70 and dx = -1 it gives |-67| + 1 = 68, two columns left of the
  // origin.
  col = static_cast<std::int16_t>(std::abs(x + v.dx * v.x0) - v.dx);
  row = static_cast<std::int16_t>(std::abs(y + v.dy * v.y0) - v.dy);
}

bool VportInside(std::int16_t x, std::int16_t y) {
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  return OnScreen(col, row);
}

std::int16_t VportCurrent() { return vportCurrent; }

void VportSelect(std::int16_t n) {
  if (n >= 0 && n < kVportCount && vportTable[static_cast<std::size_t>(n)].active) vportCurrent = n;
}

std::int16_t VportFindFree() {
  for (std::int16_t n = 1; n < kVportCount; ++n) {
    if (!vportTable[static_cast<std::size_t>(n)].active) return n;
  }
  return -1;
}

void VportDefine(std::int16_t n, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  if (n == vportCurrent || n < 1 || n >= kVportCount || x1 == x2 || y1 == y2) return;
  const VportRecord cur = vportTable[static_cast<std::size_t>(vportCurrent)];
  VportRecord& v = vportTable[static_cast<std::size_t>(n)];
  // Corners are stored in screen coordinates, so selecting another viewport later does not move
  // them: from origin 10 and step 1, x1 = 3 becomes 12.
  v.x0 = static_cast<std::int16_t>(cur.x0 + cur.dx * (x1 - 1));
  v.y0 = static_cast<std::int16_t>(cur.y0 + cur.dy * (y1 - 1));
  v.x1 = static_cast<std::int16_t>(cur.x0 + cur.dx * (x2 - 1));
  v.y1 = static_cast<std::int16_t>(cur.y0 + cur.dy * (y2 - 1));
  v.dx = static_cast<std::int16_t>(Sign(x2 - x1) * cur.dx);
  v.dy = static_cast<std::int16_t>(Sign(y2 - y1) * cur.dy);
  // Off the screen the viewport keeps its active flag as it was.
  if (OnScreen(v.x0, v.y0) && OnScreen(v.x1, v.y1)) v.active = 1;
}

void VportRelease(std::int16_t n) {
  if (n < 1 || n >= kVportCount || n == vportCurrent) return;
  VportRecord& v = vportTable[static_cast<std::size_t>(n)];
  if (!v.active) return;
  v = VportRecord{};
}

void VportGet(std::int16_t n, VportRecord& out) {
  if (n >= 0 && n < kVportCount && vportTable[static_cast<std::size_t>(n)].active) {
    out = vportTable[static_cast<std::size_t>(n)];
  }
}

}  // namespace qz
