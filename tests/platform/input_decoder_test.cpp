#include "platform/console/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::platform {
namespace {

struct Key {
  unsigned char ch;
  unsigned char sc;
};

// Decodes bytes as one read followed by the Esc timeout.
std::vector<InputEvent> Decode(const std::string& bytes) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed(bytes, out);
  d.Expire(out);
  return out;
}

std::string Show(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      s += "\\x" + std::to_string(c) + " ";
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

void ExpectKeys(const std::string& bytes, const std::vector<Key>& want) {
  const auto got = Decode(bytes);
  ASSERT_EQ(got.size(), want.size()) << "input: " << Show(bytes);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, InputEvent::kKey) << "input: " << Show(bytes);
    EXPECT_EQ(got[i].ch, want[i].ch) << "input: " << Show(bytes) << " key " << i;
    EXPECT_EQ(got[i].sc, want[i].sc) << "input: " << Show(bytes) << " key " << i;
  }
}

struct KeyCase {
  const char* terminal;
  std::string bytes;
  Key key;
};

// The forms each terminal sends (terminal-keys reference), with the PC
// keyboard's (character, scan code) for that key.
TEST(InputDecoder, NamedKeysInEveryTerminalsForm) {
  const std::vector<KeyCase> cases = {
      {"xterm normal", "\x1B[A", {0, 72}},      {"xterm normal", "\x1B[B", {0, 80}},
      {"xterm normal", "\x1B[C", {0, 77}},      {"xterm normal", "\x1B[D", {0, 75}},
      {"xterm app", "\x1BOA", {0, 72}},         {"xterm app", "\x1BOB", {0, 80}},
      {"xterm app", "\x1BOC", {0, 77}},         {"xterm app", "\x1BOD", {0, 75}},
      {"xterm normal", "\x1B[H", {0, 71}},      {"xterm normal", "\x1B[F", {0, 79}},
      {"xterm app", "\x1BOH", {0, 71}},         {"xterm app", "\x1BOF", {0, 79}},
      {"tmux/screen/linux", "\x1B[1~", {0, 71}}, {"tmux/screen/linux", "\x1B[4~", {0, 79}},
      {"rxvt", "\x1B[7~", {0, 71}},             {"rxvt", "\x1B[8~", {0, 79}},
      {"all", "\x1B[5~", {0, 73}},              {"all", "\x1B[6~", {0, 81}},
      {"all", "\x1B[2~", {0, 82}},              {"all", "\x1B[3~", {0, 83}},
      {"xterm/VTE/tmux", "\x1BOP", {0, 59}},    {"xterm/VTE/tmux", "\x1BOQ", {0, 60}},
      {"xterm/VTE/tmux", "\x1BOR", {0, 61}},    {"xterm/VTE/tmux", "\x1BOS", {0, 62}},
      {"rxvt", "\x1B[11~", {0, 59}},            {"rxvt", "\x1B[12~", {0, 60}},
      {"rxvt", "\x1B[13~", {0, 61}},            {"rxvt", "\x1B[14~", {0, 62}},
      {"linux", "\x1B[[A", {0, 59}},            {"linux", "\x1B[[B", {0, 60}},
      {"linux", "\x1B[[C", {0, 61}},            {"linux", "\x1B[[D", {0, 62}},
      {"linux", "\x1B[[E", {0, 63}},            {"all", "\x1B[15~", {0, 63}},
      {"all", "\x1B[17~", {0, 64}},             {"all", "\x1B[18~", {0, 65}},
      {"all", "\x1B[19~", {0, 66}},             {"all", "\x1B[20~", {0, 67}},
      {"all", "\x1B[21~", {0, 68}},             {"xterm", "\x1B[Z", {0, 15}},
      {"linux", "\x1B\t", {0, 15}},             {"xterm/tmux", "\x1B[1;5D", {0, 115}},
      {"xterm/tmux", "\x1B[1;5C", {0, 116}},    {"xterm/tmux", "\x1B[1;5H", {0, 119}},
      {"xterm/tmux", "\x1B[1;5F", {0, 117}},    {"rxvt", "\x1BOd", {0, 115}},
      {"rxvt", "\x1BOc", {0, 116}},             {"rxvt", "\x1B[7^", {0, 119}},
      {"rxvt", "\x1B[8^", {0, 117}},            {"xterm", "\x1B[5;5~", {0, 132}},
      {"xterm", "\x1B[1;2A", {0, 72}},          {"xterm", "\x1B[1;3B", {0, 160}},
      {"kitty", "\x1B[1;5P", {0, 94}},          {"xterm", "\x1B[15;2~", {0, 88}},
      {"all", "\r", {13, 28}},                  {"raw LF", "\n", {13, 28}},
      {"all", "\t", {9, 15}},                   {"all", "\x7F", {8, 14}},
      {"some", "\b", {8, 14}},                  {"kitty", "\x1B[27u", {27, 1}},
      {"kitty", "\x1B[13u", {13, 28}},
      // st outside keypad-transmit mode: Delete, Insert, Ctrl-End.
      {"st", "\x1B[P", {0, 83}},               {"st", "\x1B[4h", {0, 82}},
      {"st", "\x1B[J", {0, 117}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    ExpectKeys(c.bytes, {c.key});
  }
}

TEST(InputDecoder, PrintableCharactersCarryTheirKeysScanCode) {
  ExpectKeys("a", {{'a', 30}});
  ExpectKeys("A", {{'A', 30}});
  ExpectKeys("1", {{'1', 2}});
  ExpectKeys(" ", {{' ', 57}});
  ExpectKeys("z/", {{'z', 44}, {'/', 53}});
  ExpectKeys("\x03", {{3, 46}});  // Ctrl-C as a byte: the C key
  // UTF-8 umlauts become code page 437 with the German keyboard's keys.
  ExpectKeys("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", {{0x84, 40}, {0x94, 39}, {0x81, 26}, {0xE1, 12}});
  // A character that no key types: no scan code (kind 3 later).
  ExpectKeys("\xC3\xA9", {{0x82, 0}});
  // Box drawing: a three-byte sequence.
  ExpectKeys("\xE2\x94\x80", {{0xC4, 0}});
}

TEST(InputDecoder, CharactersOutsideTheCodePageAndBrokenUtf8AreDropped) {
  const std::vector<std::string> dropped = {
      "\xE2\x82\xAC",      // euro sign: not in code page 437
      "\xF0\x9F\x98\x80",  // emoji
      "\x80",              // stray continuation byte
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // surrogate
      "\xFF",              // never valid
      "\xE2\x94",          // cut off
  };
  for (const auto& s : dropped) ExpectKeys(s, {});
  // A broken sequence loses only itself, the next character stays.
  ExpectKeys("\xC3x", {{'x', 45}});
  ExpectKeys("\xE2\x94y", {{'y', 21}});
}

// An 8-bit terminal types one byte per character: the same keys as the
// UTF-8 forms of those characters; a byte the table has nothing for is
// dropped alone, and escape sequences stay as they are.
TEST(InputDecoder, EightBitSetTypesTheSameKeysAsUtf8) {
  EightBitKeys latin1{};
  latin1[0xE4 - 0x80] = 0x84;  // ä
  latin1[0xFC - 0x80] = 0x81;  // ü
  latin1[0xE9 - 0x80] = 0x82;  // é
  InputDecoder d(&latin1);
  std::vector<InputEvent> got;
  d.Feed("\xE4" "a\xA4\xFC\x1B[A\xE9", got);
  d.Expire(got);
  const std::vector<InputEvent> want = Decode("\xC3\xA4" "a\xC3\xBC\x1B[A\xC3\xA9");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got, want);
}

TEST(InputDecoder, LoneEscWaitsForTheTimeout) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\x1B", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Expire(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ch, 27);
  EXPECT_EQ(out[0].sc, 1);
  EXPECT_FALSE(d.Pending());
}

TEST(InputDecoder, EscBeforeEscOrAControlIsTheEscKey) {
  ExpectKeys("\x1B\x1B", {{27, 1}, {27, 1}});
  ExpectKeys("\x1B\x1B[A", {{27, 1}, {0, 72}});
  ExpectKeys("\x1B\xC3\xA4", {{27, 1}, {0x84, 40}});
}

TEST(InputDecoder, AltWithACharacterIsTheExtendedAltKey) {
  ExpectKeys("\x1B" "x", {{0, 45}});
  ExpectKeys("\x1B" "X", {{0, 45}});
  ExpectKeys("\x1B" "1", {{0, 120}});
  ExpectKeys("\x1B" "0", {{0, 129}});
  ExpectKeys("\x1B-", {{0, 130}});
  ExpectKeys("\x1B\r", {{0, 28}});
  // Esc and [ or O alone, after the timeout: Alt with that letter.
  ExpectKeys("\x1B[", {{0, 26}});
  ExpectKeys("\x1BO", {{0, 24}});
}

TEST(InputDecoder, SequencesSplitAcrossReadsDecodeWhole) {
  const std::vector<std::string> sequences = {"\x1B[A", "\x1B[1;5D", "\x1B[15~", "\x1BOP", "\x1B[[A",
                                              "\x1B[<0;10;5M", "\xC3\xA4", "\x1B[M !!",
                                              "\x1B[P",     "\x1B[4h",    "\x1B[J"};
  for (const auto& seq : sequences) {
    const auto whole = Decode(seq);
    for (std::size_t cut = 1; cut < seq.size(); ++cut) {
      InputDecoder d;
      std::vector<InputEvent> out;
      d.Feed(seq.substr(0, cut), out);
      EXPECT_TRUE(out.empty()) << Show(seq) << " cut at " << cut;
      d.Feed(seq.substr(cut), out);
      EXPECT_EQ(out, whole) << Show(seq) << " cut at " << cut;
    }
    // One byte at a time.
    InputDecoder d;
    std::vector<InputEvent> out;
    for (char c : seq) d.Feed(std::string(1, c), out);
    EXPECT_EQ(out, whole) << Show(seq) << " byte by byte";
  }
}

TEST(InputDecoder, RepliesAndPasteMarkersAreSwallowed) {
  const std::vector<std::string> swallowed = {
      "\x1B[12;40R",                    // cursor position report
      "\x1B]11;rgb:0000/0000/0000\a",   // OSC reply ending in BEL
      "\x1B]10;rgb:ffff/ffff/ffff\x1B\\",  // OSC ending in ST
      "\x1BP1$r0m\x1B\\",               // DCS reply
      "\x1B[200~", "\x1B[201~",         // bracketed paste markers
      "\x1B[?62;22c",                   // device attributes
      "\x1B[I", "\x1B[O",               // focus in and out
      "\x1B[99~",                       // a key the programs do not know
      "\x1B[1;5E",                      // keypad 5 with Ctrl
      "\x1B[1;5J", "\x1B[4;2h",         // st's forms are taken only as sent
      "\x1B[1;<5A",                     // a private marker after a parameter: no key
      "\x1B['(<",                       // cut off after intermediate and private bytes
  };
  for (const auto& s : swallowed) ExpectKeys(s, {});
  ExpectKeys("\x1B[200~ab\x1B[201~", {{'a', 30}, {'b', 48}});
}

// ESC ], P, _, ^ and X start a terminal's string reply only when the
// string's terminator is there too; otherwise they are Alt with the
// character, and what follows is typed text, not swallowed.
TEST(InputDecoder, StringIntroducerWithoutTerminatorIsAnAltKey) {
  ExpectKeys("\x1BPabc\r", {{0, 25}, {'a', 30}, {'b', 48}, {'c', 46}, {13, 28}});
  ExpectKeys("\x1BX", {{0, 45}});
  ExpectKeys("\x1B]q", {{0, 27}, {'q', 16}});
  ExpectKeys("\x1BPab\x1B[A", {{0, 25}, {'a', 30}, {'b', 48}, {0, 72}});  // an ESC that is no terminator
  ExpectKeys("\x1BPa\x1B\\", {});                                        // terminated: a reply
  for (const char c : std::string("]P_^X")) {
    const std::string intro = std::string("\x1B") + c;
    const auto alone = Decode(intro);
    ASSERT_EQ(alone.size(), 1u) << Show(intro);
    std::vector<InputEvent> want = alone;
    for (const InputEvent& e : Decode("xy 1")) want.push_back(e);
    EXPECT_EQ(Decode(intro + "xy 1"), want) << Show(intro);
    // Typed as separate reads, before the Esc timeout.
    InputDecoder d;
    std::vector<InputEvent> out;
    d.Feed(intro, out);
    d.Feed("xy 1", out);
    EXPECT_EQ(out, want) << Show(intro) << " in two reads";
    EXPECT_FALSE(d.Pending());
  }
}

// A control sequence longer than any key is swallowed whole, up to its
// final byte, however long it is and however the reads cut it; a byte that
// cannot be inside a sequence ends it and is a key again.
TEST(InputDecoder, OverlongSequencesAreSwallowedUpToTheirFinalByte) {
  const std::string digits70(70, '1');
  const std::string digits10k(10000, '1');
  std::string mouse10k = "\x1B[<";
  for (int i = 0; i < 5000; ++i) mouse10k += "1;";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"70 digits", "\x1B[" + digits70 + "~ab", {{'a', 30}, {'b', 48}}},
      {"10,000 digits", "\x1B[" + digits10k + "~ab", {{'a', 30}, {'b', 48}}},
      {"letter as final byte", "\x1B[" + digits10k + "Ax", {{'x', 45}}},
      {"rxvt's $ as final byte", "\x1B[" + digits10k + "$x", {{'x', 45}}},
      {"10,000 bytes of a mouse report", mouse10k + "Mx", {{'x', 45}}},
      {"intermediate bytes", "\x1B[" + digits70 + " !/" + digits70 + "qx", {{'x', 45}}},
      {"ended by Enter", "\x1B[" + digits10k + "\r1", {{13, 28}, {'1', 2}}},
      {"ended by a sequence", "\x1B[" + digits10k + "\x1B[A2", {{0, 72}, {'2', 3}}},
      {"ended by a character", "\x1B[" + digits10k + "\xC3\xA4", {{0x84, 40}}},
      {"cut off by the timeout", "\x1B[" + digits10k, {}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {c.bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk) + " bytes");
      InputDecoder d;
      std::vector<InputEvent> got;
      for (std::size_t i = 0; i < c.bytes.size(); i += chunk) d.Feed(c.bytes.substr(i, chunk), got);
      d.Expire(got);
      EXPECT_FALSE(d.Pending());
      ASSERT_EQ(got.size(), c.keys.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, InputEvent::kKey) << "key " << i;
        EXPECT_EQ(got[i].ch, c.keys[i].ch) << "key " << i;
        EXPECT_EQ(got[i].sc, c.keys[i].sc) << "key " << i;
      }
    }
  }
}

// A sequence cut off by the Esc timeout is over: what comes after the
// timeout is typed, though it looks like the rest of a sequence.
TEST(InputDecoder, AfterTheTimeoutAnOverlongSequenceSwallowsNoMore) {
  InputDecoder d;
  std::vector<InputEvent> got;
  d.Feed("\x1B[" + std::string(100, '9'), got);
  EXPECT_TRUE(d.Pending()) << "its tail may still come";
  d.Expire(got);
  EXPECT_FALSE(d.Pending());
  d.Feed("12", got);
  const std::vector<InputEvent> typed = {Decode("1")[0], Decode("2")[0]};
  EXPECT_EQ(got, typed);
}

struct MouseCase {
  std::string bytes;
  MouseReport::Kind kind;
  int button;
  int col;
  int row;
};

TEST(InputDecoder, MouseReportsSgrAndX10) {
  const std::vector<MouseCase> cases = {
      {"\x1B[<0;10;5M", MouseReport::kPress, kMouseLeft, 10, 5},
      {"\x1B[<0;10;5m", MouseReport::kRelease, kMouseLeft, 10, 5},
      {"\x1B[<2;1;1M", MouseReport::kPress, kMouseRight, 1, 1},
      {"\x1B[<1;80;25M", MouseReport::kPress, kMouseMiddle, 80, 25},
      {"\x1B[<35;12;7M", MouseReport::kMotion, 0, 12, 7},
      {"\x1B[<32;12;7M", MouseReport::kMotion, 0, 12, 7},  // drag with the left button
      {"\x1B[<64;3;4M", MouseReport::kWheelUp, 0, 3, 4},
      {"\x1B[<65;3;4M", MouseReport::kWheelDown, 0, 3, 4},
      {"\x1B[<16;2;2M", MouseReport::kPress, kMouseLeft, 2, 2},  // with Ctrl
      // X10: button, column and row offset by 32.
      {"\x1B[M *%", MouseReport::kPress, kMouseLeft, 10, 5},
      {"\x1B[M\"!!", MouseReport::kPress, kMouseRight, 1, 1},
      {"\x1B[M#*%", MouseReport::kRelease, 0, 10, 5},
      {"\x1B[M`!!", MouseReport::kWheelUp, 0, 1, 1},
  };
  for (const auto& c : cases) {
    const auto got = Decode(c.bytes);
    ASSERT_EQ(got.size(), 1u) << Show(c.bytes);
    EXPECT_EQ(got[0].kind, InputEvent::kMouse) << Show(c.bytes);
    EXPECT_EQ(got[0].mouse.kind, c.kind) << Show(c.bytes);
    EXPECT_EQ(got[0].mouse.button, c.button) << Show(c.bytes);
    EXPECT_EQ(got[0].mouse.col, c.col) << Show(c.bytes);
    EXPECT_EQ(got[0].mouse.row, c.row) << Show(c.bytes);
  }
  EXPECT_TRUE(Decode("\x1B[<66;3;4M").empty());  // sideways wheel
}

}  // namespace
}  // namespace qz::platform
