#include "screen/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/host/sys/heap.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/viewport.h"
#include "screen_harness.h"

namespace qz {
namespace {

namespace pf = qz::platform;

// The heap limit is global to the process. It is reset both before and after a test, so that a
// small heap set by one case can't make the saves of the next one fail.
class VideoTest : public ::testing::Test {
 protected:
  // Leaves VidInit to the caller, so that a test can first put text, an attribute or a window on
  // the console for it to find. The reference belongs to the console of this call; tests that loop
  // take it anew each round.
  pf::MemoryDevice& Start(unsigned char mode = 3, int adapter = pf::kAdapterVga) {
    pf::HeapReset(-1);
    pf::MemoryDevice& dev = pf::UseMemoryConsole({mode, adapter});
    VportInit();
    AdapterInit();
    return dev;
  }
  void TearDown() override { pf::HeapReset(-1); }
};

// Palette values from the table of roles: initial, colour, monochrome.
struct PaletteRow {
  const char* name;
  // Points at the live variable, so a row built at any time is compared with the value the last
  // VidInit left.
  std::uint8_t* var;
  std::uint8_t colour;
  std::uint8_t mono;
};

// In the colour column the combined roles are sums of the single ones: vidHighUnderline is 20h +
// 04h = 24h, and vidBlinkUnderline is 80h + 20h + 01h = A1h. A changed base colour therefore has
// to be followed through several rows.
std::vector<PaletteRow> Palette() {
  return {
      {"vidDefault", &vidDefault, 0x00, 0x00},         {"vidBlink", &vidBlink, 0x80, 0x80},
      {"vidBlue", &vidBlue, 0x01, 0x07},               {"vidGreen", &vidGreen, 0x02, 0x07},
      {"vidRed", &vidRed, 0x04, 0x0F},                 {"vidBright", &vidBright, 0x08, 0x07},
      {"vidBlueBack", &vidBlueBack, 0x10, 0x70},       {"vidGreenBack", &vidGreenBack, 0x20, 0x01},
      {"vidRedBack", &vidRedBack, 0x40, 0x70},         {"vidNormal", &vidNormal, 0x01, 0x07},
      {"vidHigh", &vidHigh, 0x04, 0x0F},               {"vidUnderline", &vidUnderline, 0x20, 0x01},
      {"vidHighUnderline", &vidHighUnderline, 0x24, 0x09},
      {"vidBlinkNormal", &vidBlinkNormal, 0x81, 0x87}, {"vidBlinkHigh", &vidBlinkHigh, 0x85, 0x8F},
      {"vidBlinkUnderline", &vidBlinkUnderline, 0xA1, 0x81},
      {"vidBlinkHighUnderline", &vidBlinkHighUnderline, 0xA5, 0x89},
      {"vidReverse", &vidReverse, 0x40, 0x70},         {"vidBlinkReverse", &vidBlinkReverse, 0xC1, 0xF0},
      {"vidCyan", &vidCyan, 0x03, 0x07},               {"vidMagenta", &vidMagenta, 0x05, 0x07},
      {"vidBrown", &vidBrown, 0x06, 0x07},             {"vidLightGray", &vidLightGray, 0x07, 0x07},
      {"vidLightBlue", &vidLightBlue, 0x09, 0x07},     {"vidLightRed", &vidLightRed, 0x0C, 0x07},
      {"vidLightGreen", &vidLightGreen, 0x0A, 0x07},   {"vidLightCyan", &vidLightCyan, 0x0B, 0x07},
      {"vidLightMagenta", &vidLightMagenta, 0x0D, 0x07}, {"vidYellow", &vidYellow, 0x0E, 0x07},
      {"vidWhite", &vidWhite, 0x0F, 0x07},             {"vidCyanBack", &vidCyanBack, 0x30, 0x00},
      {"vidMagentaBack", &vidMagentaBack, 0x50, 0x00}, {"vidBrownBack", &vidBrownBack, 0x60, 0x00},
      {"vidLightGrayBack", &vidLightGrayBack, 0x70, 0x70},
  };
}

struct InitCase {
  std::vector<std::int16_t> orders;  // VidInit calls in turn
  unsigned char startMode;
  int adapter;
  std::uint8_t mode;  // vidMode after the last
  // Kept apart from the mode because the two can differ: asking for mode 3 on a Hercules ends in
  // mode 7 with the colour palette.
  bool colour;
};

TEST_F(VideoTest, ModeAndPaletteAfterEachInitOrder) {
  const std::vector<InitCase> cases = {
      {{0}, 3, pf::kAdapterVga, 3, true},
      {{0}, 7, pf::kAdapterVga, 7, false},
      {{0}, 7, pf::kAdapterHercules, 7, false},
      {{7}, 3, pf::kAdapterVga, 7, false},
      {{7}, 3, pf::kAdapterCga, 2, false},   // no mode 7 on CGA: mode 2, monochrome palette
      {{7}, 3, pf::kAdapterMcga, 2, false},
      {{3}, 7, pf::kAdapterHercules, 7, true},  // no colour mode: mode 7, colour palette
      {{3}, 3, pf::kAdapterNone, 7, true},
      {{2}, 3, pf::kAdapterEga, 2, true},
      {{0, 7}, 3, pf::kAdapterVga, 7, false},  // same as 7 alone
      {{7, 0}, 3, pf::kAdapterVga, 7, false},  // the mode found is now 7
      {{7, 3}, 3, pf::kAdapterVga, 3, true},
      {{3, 3}, 3, pf::kAdapterVga, 3, true},   // a second colour set-up sums from the start again
      {{0}, 1, pf::kAdapterVga, 3, true},      // an unusable mode: chosen by adapter
      {{0}, 1, pf::kAdapterEgaMono, 7, false},
      {{0}, 1, pf::kAdapterNone, 7, false},
      {{0}, 1, pf::kAdapterCga, 3, true},
  };
  for (const auto& c : cases) {
    Start(c.startMode, c.adapter);
    // The calls share one console, so a later VidInit(0) finds the mode the earlier call set, not
    // the start mode.
    for (std::int16_t m : c.orders) VidInit(m);
    std::string label = "adapter " + std::to_string(c.adapter) + " start " + std::to_string(c.startMode) + " orders";
    for (auto m : c.orders) label += " " + std::to_string(m);
    EXPECT_EQ(vidMode, c.mode) << label;
    EXPECT_EQ(vidColour, c.colour) << label;
    // The unit's variable must agree with the mode the console is really in, also where the
    // requested mode was replaced.
    EXPECT_EQ(pf::Con().Mode(), c.mode) << label;
    EXPECT_EQ(vidAdapter, c.adapter) << label;
    EXPECT_EQ(vidSnowCheck, c.adapter == pf::kAdapterCga) << label;
    // The column is chosen by the palette flag, not by the mode: for order 3 on a Hercules vidRed
    // must be 04h although the mode is 7.
    for (const auto& p : Palette()) EXPECT_EQ(*p.var, c.colour ? p.colour : p.mono) << label << ": " << p.name;
  }
}

// The text in the top-left cell serves as the probe: setting a mode clears the screen, so a
// surviving 'D' proves that none was set. Mode 3 is kept as found; mode 1 is not usable and gets
// replaced.
TEST_F(VideoTest, AutomaticInitKeepsATextModeAndItsScreen) {
  Start(3);
  pf::Con().Write("DOS prompt");
  VidInit(0);
  EXPECT_EQ(pf::Con().CharAt(1, 1), 'D');  // no mode set, nothing cleared
  Start(1);
  pf::Con().Write("old");
  VidInit(0);
  EXPECT_EQ(pf::Con().CharAt(1, 1), ' ');  // the mode set cleared it
}

// The shared screen switches: the settings each one leaves, from a
// colour start with snow checking on and BIOS output off; anything else
// (too short, no slash, another letter or setting) is refused and
// changes nothing.
TEST_F(VideoTest, SwitchesSetSnowOutputAndColours) {
  struct Case {
    const char* arg;
    bool taken;
    bool snow;
    bool direct;
    bool colour;
  };
  // Letters count in either case, and text after the setting is ignored, as in "/C-xyz". "/Va" is
  // taken but leaves snow checking on, so unlike "/Vm" and "/Vc" it runs no new set-up here.
  const std::vector<Case> cases = {
      {"/C+", true, true, false, true},   {"/c-", true, false, false, true},  {"/C-xyz", true, false, false, true},
      {"/B+", true, true, false, true},   {"/b-", true, true, true, true},    {"/Vm", true, false, false, false},
      {"/vC", true, false, false, true},   {"/Va", true, true, false, true},   {"/vA", true, true, false, true},
      {"", false, true, false, true},     {"/", false, true, false, true},    {"/C", false, true, false, true},
      {"/V", false, true, false, true},   {"/B", false, true, false, true},   {"C+x", false, true, false, true},
      {"-C+", false, true, false, true},  {"/C*", false, true, false, true},  {"/Vx", false, true, false, true},
      {"/X+", false, true, false, true},  {"/Bm", false, true, false, true},
  };
  for (const Case& c : cases) {
    Start(3);
    VidInit(3);
    // Must come after VidInit, which on a VGA turns snow checking off; set earlier, the flag would
    // be lost and a refused switch would seem to have changed it.
    vidSnowCheck = true;
    vidDirectVideo = false;
    EXPECT_EQ(VidTakeSwitch(c.arg), c.taken) << c.arg;
    // A mode switch sets the video up again, which judges snow checking
    // by the adapter (a VGA: none) and leaves the output setting.
    EXPECT_EQ(vidSnowCheck, c.snow) << c.arg;
    EXPECT_EQ(vidDirectVideo, c.direct) << c.arg;
    EXPECT_EQ(vidColour, c.colour) << c.arg;
  }
}

TEST_F(VideoTest, StartAttributeStandsForAttributeZero) {
  Start();
  // A cell is two bytes, character then attribute, so byte 1 is the attribute of column 1, row 1.
  // It has to be in place before VidInit, which takes it as vidStartAttr.
  pf::Con().Memory()[1] = 0x1E;  // the top-left cell's attribute at start
  VidInit(0);
  EXPECT_EQ(vidStartAttr, 0x1E);
  VidFill(1, 2, 3, 2, 0, 'x');
  VidWrite(1, 3, 0, "ab");
  VidPutChar(1, 4, 0, 'y');
  // A nonzero attribute goes through unchanged; only 0 is exchanged for the start attribute.
  VidPutChar(2, 4, 0x4F, 'z');
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(pf::Con().AttrAt(c, 2), 0x1E);
  EXPECT_EQ(pf::Con().AttrAt(2, 3), 0x1E);
  EXPECT_EQ(pf::Con().AttrAt(1, 4), 0x1E);
  EXPECT_EQ(pf::Con().AttrAt(2, 4), 0x4F);
  EXPECT_EQ(pf::Con().CharAt(2, 4), 'z');
  EXPECT_EQ(VidReadAttr(2, 4), 0x4F);
}

TEST_F(VideoTest, FillsAndWritesGoThroughTheConsoleOutput) {
  pf::MemoryDevice& dev = Start();
  VidInit(0);
  // Corners are left, top, right, bottom, both ends included: columns 5 to 8 give four cells in
  // each of rows 3 and 4. B1h is the code page 437 shade that Row returns as a Unicode glyph,
  // without trailing blanks.
  VidFill(5, 3, 8, 4, 0x17, 0xB1);
  EXPECT_EQ(dev.Row(3), "    ▒▒▒▒");
  EXPECT_EQ(dev.Row(4), "    ▒▒▒▒");
  EXPECT_EQ(pf::Con().Attr(), 0x17);  // the console keeps the attribute used
  VidFill(8, 6, 5, 7, 0x17, 'x');   // reversed corners fill nothing
  EXPECT_EQ(dev.Row(6), "");
  VidWrite(79, 1, 0x70, "abc");  // not cut: wraps on to the next row
  EXPECT_EQ(dev.Row(1), std::string(78, ' ') + "ab");
  EXPECT_EQ(dev.Row(2), "c");
  // Row 25 moves to 24 and the "c" from row 2 to row 1, which the next two checks look for.
  VidWrite(80, 25, 0x07, "Z");  // the last cell scrolls the screen up
  EXPECT_EQ(dev.Row(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(dev.Row(1), "c");
  VidClearScreen();
  EXPECT_EQ(dev.Row(24), "");
  EXPECT_EQ(pf::Con().AttrAt(40, 12), vidStartAttr);
}

TEST_F(VideoTest, SaveAndRestoreCellForCell) {
  Start();
  VidInit(0);
  // Gives cells characters and attributes that vary with their place, so a copy shifted by a row
  // or column shows. The "| 1" keeps the attribute from being 0, which would be replaced by the
  // start attribute.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) VidPutChar(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), static_cast<std::uint16_t>((r * 7 + c) & 0x7F) | 1, static_cast<std::uint8_t>(r * 3 + c));
  const auto before = pf::Con().Memory();
  // The corners are sorted here, unlike in VidFill: columns 5 to 20 and rows 3 to 10 give 16 x 8
  // cells of two bytes, 256 in all.
  VidSaveArea(20, 10, 5, 3, 1);  // corners in reverse order
  const VidBufferInfo info = VidBufferState(1);
  EXPECT_EQ(info.width, 16);
  EXPECT_EQ(info.height, 8);
  EXPECT_EQ(info.size, 16 * 2 * 8);
  VidFill(1, 1, 80, 25, 0x70, ' ');
  // Only the top-left corner is passed; width and height come from the slot.
  VidRestoreArea(5, 3, 1);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // Column 5, row 3 is at (2 * 80 + 4) * 2 = 328, with its attribute at 329.
      const std::size_t i = static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2);
      const bool inside = c >= 5 && c <= 20 && r >= 3 && r <= 10;
      ASSERT_EQ(pf::Con().Memory()[i], inside ? before[i] : ' ') << c << "," << r;
      ASSERT_EQ(pf::Con().Memory()[i + 1], inside ? before[i + 1] : 0x70) << c << "," << r;
    }
  }
  EXPECT_TRUE(VidBufferState(1).held);  // the buffer stays after a restore
}

TEST_F(VideoTest, SaveCutsAtTheScreenEdgeAndReplacesTheSlotsBuffer) {
  Start();
  VidInit(0);
  // Done after Start, which resets the heap itself. With a finite limit the bytes a slot holds can
  // be read as the drop in HeapMaxAvail.
  pf::HeapReset(100000);
  const auto avail = pf::HeapMaxAvail();
  // Columns 75 to 90 are cut to 75 to 80 and rows 20 to 30 to 20 to 25, so 6 x 6 cells take 72
  // bytes.
  VidSaveArea(75, 20, 90, 30, 2);
  EXPECT_EQ(VidBufferState(2).width, 6);
  EXPECT_EQ(VidBufferState(2).height, 6);
  EXPECT_EQ(pf::HeapMaxAvail(), avail - 72);
  // Two cells need 4 bytes. Had the old copy stayed, the drop would be 76.
  VidSaveArea(1, 1, 2, 1, 2);  // the old buffer goes first
  EXPECT_EQ(pf::HeapMaxAvail(), avail - 4);
  VidFreeBuffer(2);
  EXPECT_EQ(pf::HeapMaxAvail(), avail);
  // Arguments out of range do nothing.
  VidSaveArea(0, 1, 5, 5, 3);
  // Slots run from 1 to 10, so 11 is refused. Column 0 in the call before is refused too, not cut
  // to 1 as the far edges are cut to the screen.
  VidSaveArea(1, 1, 5, 5, 11);
  EXPECT_FALSE(VidBufferState(3).held);
}

// The lowest free slot is handed out first and -1 means that none is left. Finding a slot doesn't
// reserve it; the save does.
TEST_F(VideoTest, TenSavesFillEverySlot) {
  Start();
  VidInit(0);
  for (int i = 0; i < 10; ++i) {
    const std::int16_t slot = VidFindFreeBuffer();
    EXPECT_EQ(slot, i + 1);
    VidSaveArea(1, 1, 3, 3, slot);
  }
  EXPECT_EQ(VidFindFreeBuffer(), -1);
  VidFreeBuffer(4);
  EXPECT_EQ(VidFindFreeBuffer(), 4);
  // Slot 1 was still held, so finding it free shows that 0 releases more than a single numbered
  // slot.
  VidFreeBuffer(0);
  EXPECT_EQ(VidFindFreeBuffer(), 1);
}

TEST_F(VideoTest, ShortHeapKeepsNoCopyAndRestoreChangesNothing) {
  pf::MemoryDevice& dev = Start();
  VidInit(0);
  VidWrite(1, 1, 0x07, "keep");
  // 10 x 2 cells of two bytes are exactly 40, the whole heap, so this pins the limit itself: a
  // save needs more room than its own size.
  pf::HeapReset(40);
  VidSaveArea(1, 1, 10, 2, 1);  // 40 bytes: not smaller than the largest block
  EXPECT_FALSE(VidBufferState(1).held);
  VidWrite(1, 1, 0x07, "gone");
  VidRestoreArea(1, 1, 1);
  EXPECT_EQ(dev.Row(1), "gone");
}

struct ShapeCase {
  unsigned char mode;
  std::int16_t kind;
  unsigned char start, end;
};

TEST_F(VideoTest, CursorShapesPerKindAndMode) {
  const ShapeCase cases[] = {{3, 0, 16, 0}, {3, 1, 6, 7}, {3, 2, 3, 7}, {7, 0, 16, 0}, {7, 1, 11, 12}, {7, 2, 4, 12}};
  for (const auto& c : cases) {
    Start(c.mode);
    VidInit(0);
    VidSetCursorKind(c.kind);
    EXPECT_EQ(pf::Con().CursorStart(), c.start) << "mode " << int(c.mode) << " kind " << c.kind;
    EXPECT_EQ(pf::Con().CursorEnd(), c.end) << "mode " << int(c.mode) << " kind " << c.kind;
    EXPECT_EQ(VidCursorKind(), c.kind);
  }
  // The last case left kind 2, and a refused kind must not replace it.
  VidSetCursorKind(3);  // no such kind
  EXPECT_EQ(VidCursorKind(), 2);
  VidSetCursorShape(16, 0);
  EXPECT_EQ(pf::Con().CursorStart(), 16);
  EXPECT_FALSE(pf::Con().CursorVisible());
  VidSetCursorShape(3, 15);  // end line past 14: nothing
  VidSetCursorShape(-1, 5);
  // Both refused calls leave the hidden shape 16, 0 set before them.
  EXPECT_EQ(pf::Con().CursorStart(), 16);
  EXPECT_EQ(pf::Con().CursorEnd(), 0);
}

TEST_F(VideoTest, GotoMovesTheCursorOnlyOnTheScreen) {
  Start();
  VidInit(0);
  // The viewport starts at column 6, row 18, so its (1, 1) is 5, 17 in the console's 0-based
  // count. Its row 9 would be 18 + 8 = 26, below the screen, and the cursor stays put.
  VportDefine(1, 6, 18, 20, 25);
  VportSelect(1);
  VidGotoXY(1, 1);
  EXPECT_EQ(pf::Con().CursorCol(), 5);
  EXPECT_EQ(pf::Con().CursorRow(), 17);
  VidGotoXY(1, 9);  // row 26
  EXPECT_EQ(pf::Con().CursorRow(), 17);
}

TEST_F(VideoTest, DoneRestoresWhatInitFound) {
  Start(3);
  // Window and cursor shape are set before VidInit because it records them for VidDone. Values
  // other than the defaults make the difference visible when they come back.
  pf::Con().SetWindow({1, 1, 40, 10});
  pf::Con().SetCursorShape(5, 7);
  VidInit(7);
  EXPECT_EQ(pf::Con().Mode(), 7);
  EXPECT_EQ(pf::Con().Window(), pf::TextWindow{});
  // Changes the shape once more, so that the 5 and 7 expected below can only come from VidDone.
  VidSetCursorKind(0);
  VidDone();
  EXPECT_EQ(pf::Con().Mode(), 3);
  EXPECT_EQ(pf::Con().CursorStart(), 5);
  EXPECT_EQ(pf::Con().CursorEnd(), 7);
  EXPECT_EQ(pf::Con().Window(), (pf::TextWindow{1, 1, 40, 10}));
  EXPECT_EQ(pf::Con().Attr(), vidStartAttr);
}

TEST_F(VideoTest, BeepTonesAndLengths) {
  struct Case {
    std::int16_t kind;
    unsigned hz;
    int ms;
  };
  // Kinds 0 and 7 give the same short 500 Hz tone, so an unknown kind sounds like 0. The closing 0
  // in the tone list is the sound being switched off.
  for (const Case& c : {Case{2, 200, 20}, Case{1, 500, 100}, Case{0, 500, 20}, Case{7, 500, 20}}) {
    pf::MemoryDevice& dev = Start();
    VidBeep(c.kind);
    EXPECT_EQ(dev.tones, (std::vector<unsigned>{c.hz, 0})) << "kind " << c.kind;
    EXPECT_EQ(dev.elapsed.count(), c.ms) << "kind " << c.kind;
  }
}

// Typed keys shown in a framed box, compared as the user sees the screen.
TEST_F(VideoTest, TypedKeysInAFrameAsTheScreenShowsThem) {
  pf::MemoryDevice& dev = Start();
  KeyInit();
  VidInit(0);
  VidClearScreen();
  // 0Eh + 10h = 1Eh, the attribute the top row is checked for. The palette variables hold these
  // values only after VidInit.
  const std::uint16_t box = vidYellow + vidBlueBack;
  VidPutChar(1, 1, box, 0xDA);
  VidFill(2, 1, 9, 1, box, 0xC4);
  VidPutChar(10, 1, box, 0xBF);
  VportDefine(1, 2, 2, 9, 3);  // corners must differ in both axes
  VportSelect(1);
  // After "Grüß" the next column is 5. The left arrow takes it back to 4, where x overwrites the
  // ß, which leaves "Grüx".
  dev.Type("Gr\xC3\xBC\xC3\x9F\x1B[Dx");
  std::int16_t col = 1;
  for (;;) {
    std::uint8_t code = 0;
    const std::int16_t kind = KeyRead(code);
    if (kind == 0) break;
    // Kind 2 is a key without a character, here the left arrow with scan code 75; it moves the
    // column and writes nothing.
    if (kind == 2 && code == 75) {
      --col;
      continue;
    }
    VidPutChar(col++, 1, vidHigh, code);
  }
  EXPECT_EQ(test::ScreenDiff(dev, {"┌────────┐", " Grüx"}), "");
  // Two hex digits stand for one cell: ten cells of frame, then 07 for the untouched column 11. In
  // row 2 the viewport begins at column 2, so column 1 is 07 and four cells of vidHigh follow.
  EXPECT_EQ(test::AttrDiff(dev, {"1E1E1E1E1E1E1E1E1E1E07", "0704040404"}), "");
  EXPECT_NE(test::ScreenDiff(dev, {"┌────────┐", " Grüß"}), "");  // the harness sees a difference
}

// On a CGA VidInit turns snow checking on. Save, fill and restore must give the same cells with it
// as on the other adapters.
TEST_F(VideoTest, SnowSafeCopiesOnCgaGiveTheSameCells) {
  Start(3, pf::kAdapterCga);
  VidInit(0);
  ASSERT_TRUE(vidSnowCheck);
  VidPutChar(3, 3, 0x1F, 'Q');
  VidSaveArea(1, 1, 5, 5, 1);
  VidFill(1, 1, 5, 5, 0x07, ' ');
  VidRestoreArea(1, 1, 1);
  EXPECT_EQ(pf::Con().CharAt(3, 3), 'Q');
  EXPECT_EQ(VidReadAttr(3, 3), 0x1F);
}

}  // namespace
}  // namespace qz
