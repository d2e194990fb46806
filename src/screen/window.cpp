#include "screen/window.h"

#include <array>
#include <string>

#include "screen/video.h"
#include "screen/viewport.h"

namespace qz {
namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr int kStyleCount = 4;

// Indexed by element, then style 0..3 (code page 437).
constexpr std::array<std::array<std::uint8_t, kStyleCount>, 10> kFrameChars = {{
    {0x00, 0x20, 0xDA, 0xC9},  // top-left corner
    {0x00, 0x20, 0xBF, 0xBB},  // top-right corner
    {0x00, 0x20, 0xC0, 0xC8},  // bottom-left corner
    {0x00, 0x20, 0xD9, 0xBC},  // bottom-right corner
    {0x00, 0x20, 0xC4, 0xCD},  // horizontal line
    {0x00, 0x20, 0xB3, 0xBA},  // vertical line
    {0x00, 0x20, 0xC3, 0xCC},  // left T-piece
    {0x00, 0x20, 0xB4, 0xB9},  // right T-piece
    {0x00, 0x20, 0xC2, 0xCB},  // top T-piece
    {0x00, 0x20, 0xC1, 0xCA},  // bottom T-piece
}};

struct WinDefinition {
  bool defined = false;
  std::uint8_t width = 0;  // columns, frame included
  std::uint8_t height = 0;  // rows, frame included
  std::uint8_t style = 0;
};

struct WinEntry {
  std::int16_t x = 0;  // top-left frame corner in the viewport current at the open
  std::int16_t y = 0;
  std::uint8_t attr = 0;
  std::uint8_t type = 0;
  std::uint8_t vport = 0;
  std::uint8_t prevVport = 0;
  std::uint8_t slot = 0;
  // The type's size and style as the window was opened with them: a type
  // cleared or defined anew while its window is open changes nothing of it.
  std::uint8_t width = 0;
  std::uint8_t style = 0;
};

std::array<WinDefinition, kWinDefinitionCount + 1> winDefinitions;  // 1..20
std::array<WinEntry, kWinStackDepth + 1> winStack;                  // 1..10
std::int16_t winCount = 0;
bool winReady = false;

// Whether viewport position (x, y) is the screen's last cell. The console
// output wraps after writing there and so scrolls the whole screen up a
// row: fills and writes keep clear of it and store that cell directly.
bool IsLastCell(std::int16_t x, std::int16_t y) {
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  return col == 80 && row == 25;
}

void FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t attr,
              std::uint8_t ch) {
  if (!IsLastCell(x2, y2)) {
    VidFill(x1, y1, x2, y2, attr, ch);
    return;
  }
  VidFill(x1, y1, x2, static_cast<std::int16_t>(y2 - 1), attr, ch);
  VidFill(x1, y2, static_cast<std::int16_t>(x2 - 1), y2, attr, ch);
  VidPutChar(x2, y2, attr, ch);
}

void WriteRow(std::int16_t x, std::int16_t y, std::uint16_t attr, const std::string& text) {
  const auto lastX = static_cast<std::int16_t>(x + static_cast<int>(text.size()) - 1);
  if (text.empty() || !IsLastCell(lastX, y)) {
    VidWrite(x, y, attr, text);
    return;
  }
  VidWrite(x, y, attr, std::string_view(text).substr(0, text.size() - 1));
  VidPutChar(lastX, y, attr, static_cast<std::uint8_t>(text.back()));
}

}  // namespace

std::uint8_t WinFrameChar(WinFrameElement element, std::int16_t style) {
  if (element < kFrameTopLeft || element > kFrameBottomT || style < 0 || style >= kStyleCount) return 0;
  return kFrameChars[static_cast<std::size_t>(element)][static_cast<std::size_t>(style)];
}

void WinInit() {
  winDefinitions.fill(WinDefinition{});
  winStack.fill(WinEntry{});
  winCount = 0;
  winReady = true;
}

void WinDefine(std::int16_t n, std::int16_t width, std::int16_t height, std::int16_t style) {
  if (!winReady || n < 1 || n > kWinDefinitionCount || style < kFrameBlank || style > kFrameDouble ||
      height < 1 || height > 25 || width < 1 || width > 80) {
    return;
  }
  winDefinitions[static_cast<std::size_t>(n)] = {true, static_cast<std::uint8_t>(width),
                                                 static_cast<std::uint8_t>(height),
                                                 static_cast<std::uint8_t>(style)};
}

void WinClearDefinitions() { winDefinitions.fill(WinDefinition{}); }

void WinDrawFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t attr,
                  std::int16_t style) {
  if (!VportInside(x1, y1) || !VportInside(x2, y2) || style < 0 || style >= kStyleCount) return;
  VidPutChar(x1, y1, attr, WinFrameChar(kFrameTopLeft, style));
  VidPutChar(x2, y1, attr, WinFrameChar(kFrameTopRight, style));
  VidPutChar(x1, y2, attr, WinFrameChar(kFrameBottomLeft, style));
  VidPutChar(x2, y2, attr, WinFrameChar(kFrameBottomRight, style));
  const auto left = static_cast<std::int16_t>(x1 + 1), right = static_cast<std::int16_t>(x2 - 1);
  const auto top = static_cast<std::int16_t>(y1 + 1), bottom = static_cast<std::int16_t>(y2 - 1);
  // Neither line reaches the screen's last cell: that is a corner.
  VidFill(left, y1, right, y1, attr, WinFrameChar(kFrameHorizontal, style));
  VidFill(left, y2, right, y2, attr, WinFrameChar(kFrameHorizontal, style));
  VidFill(x1, top, x1, bottom, attr, WinFrameChar(kFrameVertical, style));
  VidFill(x2, top, x2, bottom, attr, WinFrameChar(kFrameVertical, style));
}

void WinOpen(std::int16_t n, std::int16_t x, std::int16_t y, std::uint16_t attr) {
  if (n < 1 || n > kWinDefinitionCount || winCount >= kWinStackDepth) return;
  const WinDefinition& def = winDefinitions[static_cast<std::size_t>(n)];
  if (!def.defined) return;
  auto x2 = static_cast<std::int16_t>(x + def.width - 1);
  auto y2 = static_cast<std::int16_t>(y + def.height - 1);
  if (!VportInside(x, y)) return;
  // Shifted into the screen, never cut.
  std::int16_t col, row;
  VportToScreen(x2, y2, col, row);
  if (col > 80) {
    x = static_cast<std::int16_t>(x - (col - 80));
    x2 = static_cast<std::int16_t>(x + def.width - 1);
  }
  if (row > 25) {
    y = static_cast<std::int16_t>(y - (row - 25));
    y2 = static_cast<std::int16_t>(y + def.height - 1);
  }
  const std::int16_t slot = VidFindFreeBuffer();
  if (slot < 0) return;
  // The viewport is looked for before anything is drawn, so that a refusal
  // leaves the screen as it was even when the heap had no room to save it.
  const std::int16_t vp = VportFindFree();
  if (vp < 0) return;
  VidSaveArea(x, y, x2, y2, slot);
  FillRect(x, y, x2, y2, attr, kBlank);
  WinDrawFrame(x, y, x2, y2, attr, def.style);
  const std::int16_t prev = VportCurrent();
  VportDefine(vp, x, y, x2, y2);
  VportSelect(vp);
  winStack[static_cast<std::size_t>(++winCount)] = {x,
                                                    y,
                                                    static_cast<std::uint8_t>(attr),
                                                    static_cast<std::uint8_t>(n),
                                                    static_cast<std::uint8_t>(vp),
                                                    static_cast<std::uint8_t>(prev),
                                                    static_cast<std::uint8_t>(slot),
                                                    def.width,
                                                    def.style};
}

void WinClose() {
  if (winCount == 0) return;
  const WinEntry e = winStack[static_cast<std::size_t>(winCount)];
  VportSelect(e.prevVport);
  VportRelease(e.vport);
  VidRestoreArea(e.x, e.y, e.slot);
  VidFreeBuffer(e.slot);
  winStack[static_cast<std::size_t>(winCount)] = WinEntry{};
  --winCount;
}

void WinDivider(std::int16_t row) {
  if (winCount == 0) return;
  const WinEntry& e = winStack[static_cast<std::size_t>(winCount)];
  const int width = e.width;
  std::string line;
  if (width > 1) {
    line += static_cast<char>(WinFrameChar(kFrameLeftT, e.style));
    line.append(static_cast<std::size_t>(width - 2), static_cast<char>(WinFrameChar(kFrameHorizontal, e.style)));
  }
  line += static_cast<char>(WinFrameChar(kFrameRightT, e.style));
  WriteRow(1, row, e.attr, line);
}

std::int16_t WinCount() { return winCount; }

}  // namespace qz
