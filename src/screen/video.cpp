/*
 * Runs an 80 by 25 text screen on the emulated console: it picks the mode and palette, draws cells
 * and strings, and saves and restores rectangles of the screen. VidInit comes first, since it
 * fills the palette, cursor shapes and start attribute the rest rely on; VidDone puts back the
 * state VidInit recorded. Positions pass through VportToScreen and then take one of two ways.
 * VidFill and VidWrite go through the console's text output, while VidPutChar, VidReadAttr and the
 * save buffers reach video memory by the two copy routines, which share the snow check.
 */
#include "screen/video.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/console/console.h"
#include "platform/host/text/ascii.h"
#include "platform/host/sys/heap.h"
#include "screen/adapter.h"
#include "screen/viewport.h"

namespace qz {

std::uint8_t vidDefault, vidBlink, vidBlue, vidGreen, vidRed, vidBright, vidBlueBack, vidGreenBack,
    vidRedBack, vidNormal, vidHigh, vidUnderline, vidHighUnderline, vidBlinkNormal, vidBlinkHigh,
    vidBlinkUnderline, vidBlinkHighUnderline, vidReverse, vidBlinkReverse;
std::uint8_t vidCyan, vidMagenta, vidBrown, vidLightGray, vidLightBlue, vidLightRed, vidLightGreen,
    vidLightCyan, vidLightMagenta, vidYellow, vidWhite, vidCyanBack, vidMagentaBack, vidBrownBack,
    vidLightGrayBack;
std::uint8_t vidAdapter = 0;
std::uint8_t vidMode = 0;
bool vidColour = false;
// The attribute VidInit finds under the cursor. It stands in for vidDefault in output, colours a
// cleared screen and is set again by VidDone.
std::uint16_t vidStartAttr = 0;
bool vidSnowCheck = false;
bool vidDirectVideo = true;

namespace {

namespace pf = qz::platform;

struct CursorShapePair {
  std::uint8_t start;
  std::uint8_t end;
};

// One save buffer. The sizes outlive the memory: freeing resets the buffer alone, and a save that
// gets no memory still records them. Whether a slot is in use is therefore judged by
// buffer.data(), not by size.
struct SaveSlot {
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t size = 0;
  pf::HeapBlock buffer;  // on the emulated heap
};

std::uint8_t vidStartMode = 0;
std::uint8_t vidStartCursorStart = 0;
std::uint8_t vidStartCursorEnd = 0;
pf::TextWindow vidSavedWindow;
std::array<CursorShapePair, 3> vidCursorShapes{};
std::int16_t vidCursorKindNow = 0;
std::array<SaveSlot, kVidBufferCount> vidBuffers;

// Both conditions count: switching snow checking on with another adapter does not slow these
// copies, though the console still gets the flag.
bool SnowSafe() { return vidAdapter == pf::kAdapterCga && vidSnowCheck; }

void WaitWhileRetrace() {
  while (pf::DisplayStatus() & 1) {
  }
}
void WaitForRetrace() {
  while (!(pf::DisplayStatus() & 1)) {
  }
}

// The two copy routines between main memory and video memory. On a CGA
// with snow checking each byte waits for the display's retrace (there
// are no interrupts to disable on this host).
void CopyToVideo(const std::uint8_t* src, std::size_t offset, std::size_t n) {
  auto& mem = pf::Con().Memory();
  // Cuts the copy at the end of video memory. The inner min keeps the unsigned subtraction from
  // wrapping, so an offset past the end gives n = 0.
  n = std::min(n, mem.size() - std::min(offset, mem.size()));
  if (!SnowSafe()) {
    std::copy_n(src, n, mem.begin() + static_cast<std::ptrdiff_t>(offset));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = src[i];
    // Waiting for the status bit to clear and then to set catches the start of a retrace. Testing
    // only for a set bit could catch one that is nearly over.
    WaitWhileRetrace();
    WaitForRetrace();
    mem[offset + i] = b;
  }
}

void CopyFromVideo(std::size_t offset, std::uint8_t* dst, std::size_t n) {
  const auto& mem = pf::Con().Memory();
  n = std::min(n, mem.size() - std::min(offset, mem.size()));
  if (!SnowSafe()) {
    std::copy_n(mem.begin() + static_cast<std::ptrdiff_t>(offset), n, dst);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    WaitWhileRetrace();
    WaitForRetrace();
    dst[i] = mem[offset + i];
  }
}

// Byte offset of a cell's character in video memory: n = y * 80 + x - 80,
// offset 2n - 2. Negative for cells before the screen.
long CellOffset(int col, int row) { return 2L * (row * 80L + col - 80) - 2; }

// Tested in signed arithmetic before the offset becomes a size_t. Column 0 of row 1 gives 2 * (80
// + 0 - 80) - 2 = -2 and is refused here, where a cast would make it a huge offset.
bool InVideo(long offset, long n) { return offset >= 0 && offset + n <= static_cast<long>(pf::kVideoBytes); }

// vidDefault is 0 after ResetPalette, so attribute 0 cannot be written as such; it selects the
// start attribute.
std::uint8_t AttrOrStart(std::uint16_t attr) {
  return static_cast<std::uint8_t>(attr == vidDefault ? vidStartAttr : attr);
}

// The base values. The two palettes below derive theirs from these, so this has to run before
// either, also on a second VidInit, when the names hold the results of the first.
void ResetPalette() {
  vidDefault = 0x00;
  vidBlink = 0x80;
  vidBlue = 0x01;
  vidGreen = 0x02;
  vidRed = 0x04;
  vidBright = 0x08;
  vidBlueBack = 0x10;
  vidGreenBack = 0x20;
  vidRedBack = 0x40;
  vidNormal = 0x07;
  vidHigh = 0x0F;
  vidUnderline = 0x01;
  vidHighUnderline = 0x09;
  vidBlinkNormal = 0x87;
  vidBlinkHigh = 0x8F;
  vidBlinkUnderline = 0x81;
  vidBlinkHighUnderline = 0x89;
  vidReverse = 0x70;
  vidBlinkReverse = 0xF0;
}

// Adds rather than ORs, so the parts must not share a bit: 0x04 + 0x01 is 0x05, but 0x01 twice
// would turn into 0x02.
std::uint8_t Sum(std::initializer_list<int> parts) {
  int s = 0;
  for (int p : parts) s += p;
  return static_cast<std::uint8_t>(s);
}

void ColourPalette() {
  vidCyan = Sum({vidGreen, vidBlue});
  vidMagenta = Sum({vidRed, vidBlue});
  vidBrown = Sum({vidRed, vidGreen});
  vidLightGray = Sum({vidRed, vidGreen, vidBlue});
  vidLightBlue = Sum({vidBright, vidBlue});
  vidLightRed = Sum({vidBright, vidRed});
  vidLightGreen = Sum({vidBright, vidGreen});
  vidLightCyan = Sum({vidBright, vidGreen, vidBlue});
  vidLightMagenta = Sum({vidBright, vidRed, vidBlue});
  vidYellow = Sum({vidBright, vidRed, vidGreen});
  vidWhite = Sum({vidBright, vidRed, vidGreen, vidBlue});
  vidCyanBack = Sum({vidGreenBack, vidBlueBack});
  vidMagentaBack = Sum({vidRedBack, vidBlueBack});
  vidBrownBack = Sum({vidRedBack, vidGreenBack});
  vidLightGrayBack = Sum({vidRedBack, vidGreenBack, vidBlueBack});
  // From here the order matters, as later sums use the names just replaced. vidNormal becomes 0x01
  // and vidHigh 0x04, so vidBlinkNormal is 0x81, vidBlinkHigh 0x85 and vidBlinkReverse 0x81 + 0x40
  // = 0xC1.
  vidNormal = vidBlue;
  vidHigh = vidRed;
  vidUnderline = vidGreenBack;
  vidHighUnderline = Sum({vidUnderline, vidHigh});
  vidBlinkNormal = Sum({vidNormal, vidBlink});
  vidBlinkHigh = Sum({vidBlinkNormal, vidHigh});
  vidBlinkUnderline = Sum({vidBlinkNormal, vidUnderline});
  vidBlinkHighUnderline = Sum({vidBlinkNormal, vidUnderline, vidHigh});
  vidReverse = vidRedBack;
  vidBlinkReverse = Sum({vidBlinkNormal, vidReverse});
}

// Maps the colour names onto the monochrome attributes, so callers can use the same names on
// either screen. It reads vidNormal, vidHigh, vidUnderline and vidReverse as ResetPalette left
// them: vidRed becomes 0x0F, vidGreenBack 0x01.
void MonochromePalette() {
  vidBlue = vidGreen = vidBright = vidNormal;
  vidRed = vidHigh;
  vidBlueBack = vidRedBack = vidReverse;
  vidGreenBack = vidUnderline;
  for (std::uint8_t* v : {&vidCyan, &vidMagenta, &vidBrown, &vidLightGray, &vidLightBlue, &vidLightRed,
                          &vidLightGreen, &vidLightCyan, &vidLightMagenta, &vidYellow, &vidWhite}) {
    *v = vidNormal;
  }
  vidCyanBack = vidMagentaBack = vidBrownBack = 0;
  vidLightGrayBack = vidReverse;
}

std::uint8_t ModeByAdapter(std::uint8_t adapter) {
  switch (adapter) {
    case pf::kAdapterNone:
    case pf::kAdapterEgaMono:
    case pf::kAdapterHercules: return 7;
    default: return 3;
  }
}

// Hands this unit's flags to the console. WriteAt repeats it for every string, so a flag changed
// after VidInit takes effect at the next write.
void ToConsoleSettings() {
  pf::Con().snowCheck = vidSnowCheck;
  pf::Con().directVideo = vidDirectVideo;
}

// Writes text through the console output at a viewport position.
void WriteAt(int col, int row, std::uint16_t attr, std::string_view text) {
  ToConsoleSettings();
  pf::Con().SetAttr(AttrOrStart(attr));
  pf::Con().GotoXY(col, row);
  pf::ConsoleWrite(text);
}

}  // namespace

void VidInit(std::int16_t mode) {
  pf::Console& con = pf::Con();
  vidAdapter = VidDetectAdapter();
  // Mode and cursor shape are read before SetMode below, which would replace both.
  vidStartMode = con.Mode();
  vidStartCursorStart = con.CursorStart();
  vidStartCursorEnd = con.CursorEnd();

  // vidColour, and with it the palette, follows the request and not the mode reached: 7 on a CGA
  // runs in mode 2 but with the monochrome palette.
  if (mode == 2 || mode == 3) {
    vidMode = (vidAdapter == pf::kAdapterNone || vidAdapter == pf::kAdapterHercules) ? 7 : static_cast<std::uint8_t>(mode);
    vidColour = true;
  } else if (mode == 7) {
    vidMode = (vidAdapter == pf::kAdapterCga || vidAdapter == pf::kAdapterMcga) ? 2 : 7;
    vidColour = false;
  } else {
    // Only 80-column text modes are kept as found, because CellOffset counts 80 cells to a row.
    if (vidStartMode == 2 || vidStartMode == 3 || vidStartMode == 7) {
      vidMode = vidStartMode;
    } else {
      vidMode = ModeByAdapter(vidAdapter);
    }
    vidColour = vidMode != 7;
  }
  // Every VidInit returns this to the adapter's default, so a choice made with /C+ or /C- must
  // come after it.
  vidSnowCheck = vidAdapter == pf::kAdapterCga;
  if (vidMode != vidStartMode) con.SetMode(vidMode);

  if (vidMode == 7) {
    vidCursorShapes = {{{16, 0}, {11, 12}, {4, 12}}};
  } else {
    vidCursorShapes = {{{16, 0}, {6, 7}, {3, 7}}};
  }

  ResetPalette();
  if (vidColour) {
    ColourPalette();
  } else {
    MonochromePalette();
  }

  // A second set-up lets go of the buffers of the first (nothing leaks).
  for (SaveSlot& s : vidBuffers) {
    s.buffer.Reset();
    s.width = s.height = s.size = 0;
  }

  vidSavedWindow = con.Window();
  con.SetWindow(pf::TextWindow{});
  // VidReadAttr goes through SnowSafe, so the adapter and the snow flag have to be set by now.
  // Reading after the mode change takes the attribute from the screen the program will use.
  vidStartAttr = VidReadAttr(static_cast<std::int16_t>(con.WhereX()), static_cast<std::int16_t>(con.WhereY()));
  con.SetAttr(static_cast<std::uint8_t>(vidStartAttr));
  ToConsoleSettings();
}

bool VidTakeSwitch(std::string_view arg) {
  if (arg.size() < 3 || arg[0] != '/') return false;
  const char setting = arg[2];
  switch (pf::UpperAsciiChar(arg[1])) {
    case 'C':
      if (setting != '+' && setting != '-') return false;
      vidSnowCheck = setting == '+';
      return true;
    case 'B':
      if (setting != '+' && setting != '-') return false;
      // The sense is reversed: /B+ asks for BIOS output and so clears the direct flag.
      vidDirectVideo = setting == '-';
      return true;
    case 'V':
      switch (pf::UpperAsciiChar(setting)) {
        // Runs the whole set-up again, which also empties the save buffers and rebuilds the
        // palette.
        case 'M': VidInit(7); return true;
        case 'C': VidInit(3); return true;
        case 'A': return true;
        default: return false;
      }
    default: return false;
  }
}

void VidDone() {
  pf::Console& con = pf::Con();
  // The mode first: setting it resets the cursor shape, which then is the
  // one found at start.
  if (vidMode != vidStartMode) con.SetMode(vidStartMode);
  // Needed even when the mode did not change, since VidSetCursorShape may have altered the shape.
  con.SetCursorShape(vidStartCursorStart, vidStartCursorEnd);
  con.SetAttr(static_cast<std::uint8_t>(vidStartAttr));
  con.SetWindow(vidSavedWindow);
}

std::uint8_t VidReadAttr(std::int16_t x, std::int16_t y) {
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  // The attribute is the second byte of a cell, hence the + 1.
  const long off = CellOffset(col, row) + 1;
  if (!InVideo(off, 1)) return 0;
  std::uint8_t a = 0;
  CopyFromVideo(static_cast<std::size_t>(off), &a, 1);
  return a;
}

// Gives the lowest free slot, or -1 when all are held. Nothing is reserved: a second call before a
// save returns the same number.
std::int16_t VidFindFreeBuffer() {
  for (std::int16_t i = 0; i < kVidBufferCount; ++i) {
    if (!vidBuffers[static_cast<std::size_t>(i)].buffer.data()) return static_cast<std::int16_t>(i + 1);
  }
  return -1;
}

// Only the first corner must lie in the viewport. The corners may come in any order, and the far
// edges are cut to the screen: columns 70 to 85 and rows 20 to 27 become 70 to 80 and 20 to 25, so
// 11 by 6 cells and 132 bytes.
void VidSaveArea(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t slot) {
  if (!VportInside(x1, y1) || slot < 1 || slot > kVidBufferCount) return;
  std::int16_t c1, r1, c2, r2;
  VportToScreen(x1, y1, c1, r1);
  VportToScreen(x2, y2, c2, r2);
  if (c1 > c2) std::swap(c1, c2);
  if (r1 > r2) std::swap(r1, r2);
  c2 = std::min<std::int16_t>(c2, 80);
  r2 = std::min<std::int16_t>(r2, 25);
  SaveSlot& s = vidBuffers[static_cast<std::size_t>(slot - 1)];
  // Freed before the heap is measured, so the slot's old memory can serve the new save.
  s.buffer.Reset();
  s.width = static_cast<std::int16_t>(c2 - c1 + 1);
  s.height = static_cast<std::int16_t>(r2 - r1 + 1);
  s.size = static_cast<std::int16_t>(s.width * 2 * s.height);
  // Gives up without an error, leaving the slot empty; VidBufferState then reports held as false,
  // and VidRestoreArea does nothing.
  if (s.size >= pf::HeapMaxAvail()) return;
  if (!s.buffer.Allocate(static_cast<std::size_t>(s.size))) return;
  const auto rowBytes = static_cast<std::size_t>(s.width * 2);
  for (int r = r1; r <= r2; ++r) {
    CopyFromVideo(static_cast<std::size_t>(CellOffset(c1, r)), s.buffer.data() + (r - r1) * rowBytes, rowBytes);
  }
}

// The place may differ from where the area was saved. The buffer is kept, so one save can be
// restored repeatedly until VidFreeBuffer or a new save.
void VidRestoreArea(std::int16_t x, std::int16_t y, std::int16_t slot) {
  if (!VportInside(x, y) || slot < 1 || slot > kVidBufferCount) return;
  const SaveSlot& s = vidBuffers[static_cast<std::size_t>(slot - 1)];
  if (!s.buffer.data()) return;
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  const auto rowBytes = static_cast<std::size_t>(s.width * 2);
  for (int r = 0; r < s.height; ++r) {
    // Not cut to the screen's edge; rows below the last are dropped.
    CopyToVideo(s.buffer.data() + r * rowBytes, static_cast<std::size_t>(CellOffset(col, row + r)), rowBytes);
  }
}

// Slot 0 frees every buffer; other numbers outside the range are ignored.
void VidFreeBuffer(std::int16_t slot) {
  if (slot == 0) {
    for (SaveSlot& s : vidBuffers) s.buffer.Reset();
  } else if (slot >= 1 && slot <= kVidBufferCount) {
    vidBuffers[static_cast<std::size_t>(slot - 1)].buffer.Reset();
  }
}

VidBufferInfo VidBufferState(std::int16_t slot) {
  if (slot < 1 || slot > kVidBufferCount) return {};
  const SaveSlot& s = vidBuffers[static_cast<std::size_t>(slot - 1)];
  return {s.width, s.height, s.size, s.buffer.data() != nullptr};
}

void VidGotoXY(std::int16_t x, std::int16_t y) {
  if (!VportInside(x, y)) return;
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  // SetCursor takes the row first and counts from 0, while screen positions count from 1.
  pf::Con().SetCursor(row - 1, col - 1);  // on the start page, the only one
}

void VidSetCursorShape(std::int16_t start, std::int16_t end) {
  // start has no upper limit of 14 like end, because cursor kind 0 passes 16.
  if (end < 0 || end > 14 || start < 0) return;
  pf::Con().SetCursorShape(static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end));
}

void VidSetCursorKind(std::int16_t kind) {
  if (kind < 0 || kind > 2) return;
  const CursorShapePair& s = vidCursorShapes[static_cast<std::size_t>(kind)];
  VidSetCursorShape(s.start, s.end);
  // Remembers the last kind set here. A direct VidSetCursorShape does not change it, so
  // VidCursorKind may differ from the shape shown.
  vidCursorKindNow = kind;
}

std::int16_t VidCursorKind() { return vidCursorKindNow; }

void VidClearScreen() {
  pf::Console& con = pf::Con();
  // The window is reset first, or ClearWindow would clear just the part a program had set.
  con.SetWindow(pf::TextWindow{});
  con.SetAttr(static_cast<std::uint8_t>(vidStartAttr));
  con.ClearWindow();
  VportSelect(0);
}

void VidFill(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t attr,
             std::uint8_t ch) {
  std::int16_t c1, r1, c2, r2;
  VportToScreen(x1, y1, c1, r1);
  VportToScreen(x2, y2, c2, r2);
  // Unlike VidSaveArea, reversed corners are not swapped; they draw nothing.
  if (c2 < c1 || r2 < r1) return;
  const std::string line(static_cast<std::size_t>(c2 - c1 + 1), static_cast<char>(ch));
  for (int r = r1; r <= r2; ++r) WriteAt(c1, r, attr, line);
}

void VidPutChar(std::int16_t x, std::int16_t y, std::uint16_t attr, std::uint8_t ch) {
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  const long off = CellOffset(col, row);
  if (!InVideo(off, 2)) return;  // off the screen: nothing, rather than stray memory
  const std::uint8_t a = AttrOrStart(attr);
  CopyToVideo(&a, static_cast<std::size_t>(off + 1), 1);
  CopyToVideo(&ch, static_cast<std::size_t>(off), 1);
}

void VidWrite(std::int16_t x, std::int16_t y, std::uint16_t attr, std::string_view text) {
  std::int16_t col, row;
  VportToScreen(x, y, col, row);
  WriteAt(col, row, attr, text);
}

// Kind 2 is low and short (200 Hz, 20 ms), kind 1 longer (500 Hz, 100 ms), and other values give
// 500 Hz for 20 ms.
void VidBeep(std::int16_t kind) {
  unsigned hz = 500, ms = 20;
  if (kind == 2) {
    hz = 200;
  } else if (kind == 1) {
    ms = 100;
  }
  pf::SoundOn(hz);
  pf::DelayMs(ms);
  pf::SoundOff();
}

}  // namespace qz
