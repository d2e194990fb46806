#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/memory_device.h"
#include "test_support.h"

namespace qz {
namespace {

namespace pf = qz::platform;

// Kind 0 is no key, 1 a character, 2 an extended key whose code is the scan code, and 3 a
// character that came without a scan code.
struct KeyEvent {
  std::int16_t kind;
  std::uint8_t code;
  bool operator==(const KeyEvent&) const = default;
};

// GoogleTest prints failed comparisons with this; without the cast the code would be printed as a
// character.
std::ostream& operator<<(std::ostream& os, const KeyEvent& k) {
  return os << "(" << k.kind << ", " << int(k.code) << ")";
}

KeyEvent Read() {
  // A value no test expects: if KeyRead left the code unset, comparing with kNone, which needs
  // code 0, would fail.
  std::uint8_t code = 0xEE;
  const std::int16_t kind = KeyRead(code);
  return {kind, code};
}

constexpr KeyEvent kNone{0, 0};
constexpr KeyEvent kEnter{1, 13};
constexpr KeyEvent kEsc{1, 27};
constexpr KeyEvent kUp{2, 72};
constexpr KeyEvent kDown{2, 80};
constexpr KeyEvent kLeft{2, 75};
constexpr KeyEvent kRight{2, 77};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  // Can be called again inside a test; dev then points to the newly set up console. Drive C is set
  // after the copy, so it overrides a value in `env` and C:\KEYS.TXT is the file Script writes.
  pf::MemoryDevice& Start(const test::Env& env) {
    test::Env e = env;
    e["QZ_DRIVE_C"] = dir.Path();
    test::UseHost(e, dir.Path());
    dev = &pf::UseMemoryConsole();
    KeyInit();
    return *dev;
  }
  void Script(const std::string& text) {
    dir.Write("KEYS.TXT", text);
    KeyScriptStart("C:\\KEYS.TXT");
  }
  test::TempDir dir;
  pf::MemoryDevice* dev = nullptr;
};

TEST(KeyConvert, RawBiosKeysToKinds) {
  struct Case {
    std::uint8_t ch, sc;
    KeyEvent want;
  };
  // A zero character makes the scan code the result; a character with scan code 0 becomes kind 3.
  // 0xE0 with a scan code stays an ordinary character.
  const Case cases[] = {
      {0, 0, {0, 0}}, {0, 72, {2, 72}}, {'a', 30, {1, 'a'}}, {13, 28, {1, 13}}, {0x84, 0, {3, 0x84}}, {0xE0, 72, {1, 0xE0}},
  };
  for (const auto& c : cases) {
    std::uint8_t code = 0xEE;
    const std::int16_t kind = KeyConvert(c.ch, c.sc, code);
    EXPECT_EQ((KeyEvent{kind, code}), c.want) << "ch " << int(c.ch) << " sc " << int(c.sc);
  }
}

TEST_F(KeyboardTest, NoKeyGivesKindZeroAtOnce) {
  EXPECT_EQ(Read(), kNone);
  EXPECT_EQ(dev->elapsed.count(), 0);
}

TEST_F(KeyboardTest, TerminalKeysArriveAsPcKeys) {
  // The lone ESC comes last, because bytes after it could be taken as the rest of an escape
  // sequence.
  dev->Type("\x1B[Aa\r\xC3\xA9\x1B");
  EXPECT_EQ(Read(), kUp);
  EXPECT_EQ(Read(), (KeyEvent{1, 'a'}));
  EXPECT_EQ(Read(), kEnter);
  EXPECT_EQ(Read(), (KeyEvent{3, 0x82}));  // é: no key of its own, so no scan code
  EXPECT_EQ(Read(), kEsc);
  EXPECT_EQ(Read(), kNone);
}

TEST_F(KeyboardTest, PushBackIsLastInFirstOutAndHoldsTen) {
  dev->Key('x', 45);
  KeyPushBack(1, 'A');
  KeyPushBack(1, 'B');
  EXPECT_EQ(Read(), (KeyEvent{1, 'B'}));
  EXPECT_EQ(Read(), (KeyEvent{1, 'A'}));
  EXPECT_EQ(Read(), (KeyEvent{1, 'x'}));  // the keyboard after the stack
  // The last push is ':' ('0' + 10). Reading '9' down to '0' shows that a full stack refuses the
  // new key and keeps the oldest.
  for (int i = 0; i < 11; ++i) KeyPushBack(1, static_cast<std::uint8_t>('0' + i));
  for (int i = 9; i >= 0; --i) EXPECT_EQ(Read(), (KeyEvent{1, static_cast<std::uint8_t>('0' + i)}));
  EXPECT_EQ(Read(), kNone);  // the eleventh was lost
}

TEST_F(KeyboardTest, MouseButtonsAreEnterAndEscAfterTheDelays) {
  dev->Type("\x1B[<0;10;10M\x1B[<0;10;10m");  // a left click
  EXPECT_EQ(Read(), kEnter);
  EXPECT_EQ(dev->elapsed.count(), 90 + 50);
  dev->Type("\x1B[<2;10;10M\x1B[<2;10;10m");
  EXPECT_EQ(Read(), kEsc);
  EXPECT_EQ(Read(), kNone);
}

TEST_F(KeyboardTest, BothButtonsGiveNothingAndTheKeyboardIsRead) {
  // Both buttons are pressed with no release between them; the read goes on to the keyboard in the
  // same call.
  dev->Type("\x1B[<0;10;10M\x1B[<2;10;10Mq");
  EXPECT_EQ(Read(), (KeyEvent{1, 'q'}));
}

TEST_F(KeyboardTest, MouseMovementStepsOneKeyPerRead) {
  // Position first, then a row down: 16 mickeys, two steps of 8 - one key.
  dev->Type("\x1B[<35;10;10M\x1B[<35;10;11M");
  EXPECT_EQ(Read(), kDown);
  EXPECT_EQ(Read(), kNone);
  dev->Type("\x1B[<35;11;11M");  // a column right: 8 mickeys, steps of 4
  EXPECT_EQ(Read(), kRight);
  dev->Type("\x1B[<35;10;10M");  // left and up: horizontal wins, both reset
  EXPECT_EQ(Read(), kLeft);
  EXPECT_EQ(Read(), kNone);
  dev->Type("\x1B[<64;10;10M");  // a wheel notch up
  EXPECT_EQ(Read(), kUp);
}

TEST_F(KeyboardTest, SlowerMouseAccumulatesUntilAStep) {
  KeyMouseSpeed(16, 0);  // 0 keeps the vertical count
  // The 8 mickeys of the first column must survive a read that returns no key, so that the second
  // column brings the count to 16.
  dev->Type("\x1B[<35;10;10M\x1B[<35;11;10M");
  EXPECT_EQ(Read(), kNone);  // 8 of 16
  dev->Type("\x1B[<35;12;10M");
  EXPECT_EQ(Read(), kRight);
  dev->Type("\x1B[<35;12;11M");
  EXPECT_EQ(Read(), kDown);  // vertical still 8 per step
}

// While nothing is due (no unfinished key sequence, no mouse delay), a
// wait for a key asks the console for a wait without a timeout: an idle
// screen sleeps until input comes. Input that gives no key (a mouse
// movement below a step) and a click, whose delays run as delays, leave
// every wait a poll or a wait without a timeout, one per input.
TEST_F(KeyboardTest, KeyWaitBlocksWithoutATimeoutWhileNothingIsDue) {
  dev->TypeLater("\x1B[<35;10;10M");  // where the mouse is: no key
  dev->TypeLater("a");
  dev->TypeLater("\x1B[<0;10;10M\x1B[<0;10;10m");
  std::uint8_t code = 0;
  EXPECT_EQ(KeyWait(code), 1);
  EXPECT_EQ(code, 'a');
  EXPECT_EQ(KeyWait(code), 1);
  EXPECT_EQ(code, 13);
  EXPECT_EQ(dev->elapsed.count(), 90 + 50);
  int blocking = 0;
  for (const auto w : dev->waits) {
    EXPECT_TRUE(w.count() == 0 || w == pf::kWaitForever) << "a wait of " << w.count() << " ms";
    blocking += w == pf::kWaitForever ? 1 : 0;
  }
  EXPECT_EQ(blocking, 3);
}

TEST_F(KeyboardTest, MouseMapEntriesCanBeReplaced) {
  KeyMouseMap(3, 2, 59);   // both buttons: F1
  KeyMouseMap(12, 1, 'x');  // no such entry
  KeyMouseMap(0, 1, 'x');
  dev->Type("\x1B[<0;1;1M\x1B[<2;1;1M");
  EXPECT_EQ(Read(), (KeyEvent{2, 59}));
}

TEST_F(KeyboardTest, FlushDiscardsEveryWaitingKey) {
  KeyPushBack(1, 'A');
  // Two rows of motion would otherwise read as Down, so the flush has to drop mouse movement as
  // well as keys.
  dev->Type("abc\x1B[<35;1;1M\x1B[<35;1;3M");
  KeyFlush();
  EXPECT_EQ(Read(), kNone);
}

TEST_F(KeyboardTest, ShiftFlagsNumLockAndInsert) {
  EXPECT_FALSE(KeyShiftDown(0x20));
  Start({{"QZ_NUMLOCK", "1"}});
  EXPECT_TRUE(KeyShiftDown(0x20));
  // Every bit of the mask must be set: 0x21 fails with only 0x20 on, while mask 0 has no bit to
  // miss.
  EXPECT_FALSE(KeyShiftDown(0x21));
  EXPECT_TRUE(KeyShiftDown(0));
  dev->Type("\x1B[2~");  // Ins toggles the Insert state
  EXPECT_TRUE(KeyShiftDown(0x80));
  dev->Type("\x1B[2~");
  EXPECT_FALSE(KeyShiftDown(0x80));
}

TEST_F(KeyboardTest, ScriptOncePlaysWithDelaysAndEnds) {
  // The first line holds the option words; each record after it is character, scan code and delay,
  // so "0 72 50" is Up after 50.
  Script("Demo ONCE\r\n13 28 200\r\n0 72 50\r\n65 30 0\r\n");
  ASSERT_TRUE(KeyScriptActive());
  dev->Key('k', 37);  // the keyboard is not read while a script plays
  EXPECT_EQ(Read(), kEnter);
  EXPECT_EQ(dev->elapsed.count(), 200);
  EXPECT_EQ(Read(), kUp);
  EXPECT_EQ(Read(), (KeyEvent{1, 'A'}));
  EXPECT_EQ(dev->elapsed.count(), 250);
  EXPECT_EQ(Read(), kNone);
  EXPECT_FALSE(KeyScriptActive());
  EXPECT_EQ(Read(), (KeyEvent{1, 'k'}));
}

TEST_F(KeyboardTest, ScriptWithoutOnceStartsAgain) {
  Script("endless\n1 2 0\n0 80 0\n");
  EXPECT_EQ(Read(), (KeyEvent{1, 1}));
  EXPECT_EQ(Read(), kDown);
  EXPECT_EQ(Read(), (KeyEvent{1, 1}));  // rewound to the first record
  EXPECT_TRUE(KeyScriptActive());
}

TEST_F(KeyboardTest, ScriptBreakStopsAndSwallowsTheKey) {
  Script("break\n13 28 0\n13 28 0\n");
  EXPECT_EQ(Read(), kEnter);
  // The waiting key is noticed before the second record plays, so that Enter is never delivered.
  dev->Key('x', 45);
  EXPECT_EQ(Read(), kNone);
  EXPECT_FALSE(KeyScriptActive());
  EXPECT_EQ(Read(), kNone);  // the key that stopped it is gone
}

TEST_F(KeyboardTest, ScriptTraceWaitsForAKeyAndSkipsTheDelay) {
  Script("trace break\n13 28 500\n0 72 500\n");
  dev->TypeLater("x");  // arrives while the script waits
  EXPECT_EQ(Read(), kEnter);
  EXPECT_EQ(dev->elapsed.count(), 0);
  dev->TypeLater("\x1B");
  EXPECT_EQ(Read(), kNone);  // Esc stops it
  EXPECT_FALSE(KeyScriptActive());
}

TEST_F(KeyboardTest, ScriptTraceWithoutBreakAdvancesOnEsc) {
  Script("TRACE\n13 28 500\n");
  dev->TypeLater("\x1B");
  EXPECT_EQ(Read(), kEnter);
  EXPECT_TRUE(KeyScriptActive());
}

TEST_F(KeyboardTest, ScriptNumbersFreeFormatAndModulo) {
  // The literal is split after \x1A because a hex escape would take the digits of "13" as its own.
  // The record behind Ctrl-Z must not play.
  Script("once\n  321\t28\n\n 100\nx 1 2 3\n-1 0 65536 rest of line ignored\n\x1A" "13 28 0\n");
  EXPECT_EQ(Read(), (KeyEvent{1, 65}));  // 321 mod 256, spread over lines
  EXPECT_EQ(dev->elapsed.count(), 100);
  EXPECT_EQ(Read(), kNone);  // "x" is no number
  EXPECT_EQ(Read(), (KeyEvent{1, 1}));  // the reading goes on after the bad word
  EXPECT_EQ(Read(), (KeyEvent{3, 255}));  // -1 mod 256, delay 65536 mod 65536
  EXPECT_EQ(dev->elapsed.count(), 103);
  EXPECT_EQ(Read(), kNone);  // Ctrl-Z ends the file
  EXPECT_FALSE(KeyScriptActive());
}

TEST_F(KeyboardTest, ScriptThatCannotOpenOrHasNoRecords) {
  KeyScriptStart("C:\\MISSING.TXT");
  EXPECT_FALSE(KeyScriptActive());
  // The single line is taken as the option line, so the script opens and only the first read finds
  // that there is nothing to play.
  Script("no records at all");
  EXPECT_TRUE(KeyScriptActive());
  EXPECT_EQ(Read(), kNone);
  EXPECT_FALSE(KeyScriptActive());  // it ends rather than rewind for ever
  Script("");
  EXPECT_EQ(Read(), kNone);
  EXPECT_FALSE(KeyScriptActive());
}

TEST_F(KeyboardTest, FlushLeavesAPlayingScriptAlone) {
  Script("once\n13 28 0\n");
  // The script is read ahead of the pushed-back key, and the flush spares both: 'A' arrives once
  // the script has ended.
  KeyPushBack(1, 'A');
  KeyFlush();
  EXPECT_EQ(Read(), kEnter);
  EXPECT_EQ(Read(), kNone);
  EXPECT_EQ(Read(), (KeyEvent{1, 'A'}));
}

}  // namespace
}  // namespace qz
