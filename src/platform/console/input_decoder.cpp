#include "platform/console/input_decoder.h"

#include <array>
#include <optional>

#include "platform/console/pc_keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/host/text/cp437.h"

namespace qz::platform {
namespace {

constexpr char kEsc = '\x1B';
// Longest control sequence taken seriously; longer ones are swallowed.
constexpr std::size_t kMaxSequence = 64;

// The keys that come as escape sequences, and their PC scan codes without
// a modifier, with Shift, with Ctrl and with Alt.
enum class Key { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
                 kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
                 kShiftTab, kCtrlUp, kCtrlDown, kCtrlLeft, kCtrlRight,
                 kCtrlHome, kCtrlEnd };

struct PcCodes {
  unsigned char plain, shift, ctrl, alt;
};

PcCodes CodesOf(Key k) {
  switch (k) {
    case Key::kUp: return {kScanUp, kScanUp, kScanCtrlUp, kScanAltUp};
    case Key::kDown: return {kScanDown, kScanDown, kScanCtrlDown, kScanAltDown};
    case Key::kLeft: return {kScanLeft, kScanLeft, kScanCtrlLeft, kScanAltLeft};
    case Key::kRight: return {kScanRight, kScanRight, kScanCtrlRight, kScanAltRight};
    case Key::kHome: return {kScanHome, kScanHome, kScanCtrlHome, kScanAltHome};
    case Key::kEnd: return {kScanEnd, kScanEnd, kScanCtrlEnd, kScanAltEnd};
    case Key::kPgUp: return {kScanPgUp, kScanPgUp, kScanCtrlPgUp, kScanAltPgUp};
    case Key::kPgDn: return {kScanPgDn, kScanPgDn, kScanCtrlPgDn, kScanAltPgDn};
    case Key::kIns: return {kScanIns, kScanIns, kScanCtrlIns, kScanAltIns};
    case Key::kDel: return {kScanDel, kScanDel, kScanCtrlDel, kScanAltDel};
    case Key::kF11: return {kScanF11, kScanShiftF11, kScanCtrlF11, kScanAltF11};
    case Key::kF12: return {kScanF12, kScanShiftF12, kScanCtrlF12, kScanAltF12};
    case Key::kShiftTab: return {kScanTab, kScanTab, kScanTab, kScanTab};
    case Key::kCtrlUp: return {kScanCtrlUp, kScanCtrlUp, kScanCtrlUp, kScanCtrlUp};
    case Key::kCtrlDown: return {kScanCtrlDown, kScanCtrlDown, kScanCtrlDown, kScanCtrlDown};
    case Key::kCtrlLeft: return {kScanCtrlLeft, kScanCtrlLeft, kScanCtrlLeft, kScanCtrlLeft};
    case Key::kCtrlRight: return {kScanCtrlRight, kScanCtrlRight, kScanCtrlRight, kScanCtrlRight};
    case Key::kCtrlHome: return {kScanCtrlHome, kScanCtrlHome, kScanCtrlHome, kScanCtrlHome};
    case Key::kCtrlEnd: return {kScanCtrlEnd, kScanCtrlEnd, kScanCtrlEnd, kScanCtrlEnd};
    default: {
      // F1..F10 run on from F1's code of each modifier.
      const auto i = static_cast<unsigned char>(static_cast<int>(k) - static_cast<int>(Key::kF1));
      return {static_cast<unsigned char>(kScanF1 + i), static_cast<unsigned char>(kScanShiftF1 + i),
              static_cast<unsigned char>(kScanCtrlF1 + i), static_cast<unsigned char>(kScanAltF1 + i)};
    }
  }
}

// How a row of the form table is matched: against the normalised shape
// the parser reduces a sequence to (CSI forms with their first parameter
// only, "\x1B[5~", "\x1B[A"; SS3 forms without a modifier, "\x1BOA";
// modifiers travel separately), or against the bytes exactly as sent,
// for the few forms whose normalised shape is another key's.
enum class Match { kNormalised, kAsSent };

// Every key form and the key it stands for.
struct KeyForm {
  std::string_view form;
  Key key;
  Match match = Match::kNormalised;
};
constexpr KeyForm kKeyForms[] = {
    // Cursor keys: normal mode (xterm, VTE, kitty, tmux, screen, rxvt,
    // Linux console) and application mode (xterm, VTE, kitty, tmux, screen).
    {"\x1B[A", Key::kUp}, {"\x1B[B", Key::kDown}, {"\x1B[C", Key::kRight}, {"\x1B[D", Key::kLeft},
    {"\x1BOA", Key::kUp}, {"\x1BOB", Key::kDown}, {"\x1BOC", Key::kRight}, {"\x1BOD", Key::kLeft},
    // Home and End: xterm, VTE, kitty normal mode (CSI H/F) and
    // application mode (SS3 H/F).
    {"\x1B[H", Key::kHome}, {"\x1B[F", Key::kEnd}, {"\x1BOH", Key::kHome}, {"\x1BOF", Key::kEnd},
    // Home and End: tmux, screen, Linux console, PuTTY (1~ 4~), rxvt (7~ 8~).
    {"\x1B[1~", Key::kHome}, {"\x1B[4~", Key::kEnd}, {"\x1B[7~", Key::kHome}, {"\x1B[8~", Key::kEnd},
    // Editing keys, every terminal.
    {"\x1B[2~", Key::kIns}, {"\x1B[3~", Key::kDel}, {"\x1B[5~", Key::kPgUp}, {"\x1B[6~", Key::kPgDn},
    // F1-F4: xterm, VTE, kitty, tmux, screen (SS3 P-S; with a modifier
    // xterm and kitty send CSI 1;m P-S, always with its parameters).
    {"\x1BOP", Key::kF1}, {"\x1BOQ", Key::kF2}, {"\x1BOR", Key::kF3}, {"\x1BOS", Key::kF4},
    {"\x1B[P", Key::kF1}, {"\x1B[Q", Key::kF2}, {"\x1B[R", Key::kF3}, {"\x1B[S", Key::kF4},
    // Delete, Insert and Ctrl-End: st outside keypad-transmit mode, taken
    // as sent. Its Delete is CSI P without a parameter, which is no F1
    // (that one comes with its parameters); no other terminal sends these
    // bytes for a key.
    {"\x1B[P", Key::kDel, Match::kAsSent}, {"\x1B[4h", Key::kIns, Match::kAsSent},
    {"\x1B[J", Key::kCtrlEnd, Match::kAsSent},
    // F1-F5: rxvt and PuTTY (11~ .. 15~), also old xterm.
    {"\x1B[11~", Key::kF1}, {"\x1B[12~", Key::kF2}, {"\x1B[13~", Key::kF3}, {"\x1B[14~", Key::kF4},
    {"\x1B[15~", Key::kF5},
    // F1-F5: Linux console.
    {"\x1B[[A", Key::kF1}, {"\x1B[[B", Key::kF2}, {"\x1B[[C", Key::kF3}, {"\x1B[[D", Key::kF4},
    {"\x1B[[E", Key::kF5},
    // F6-F12: every terminal.
    {"\x1B[17~", Key::kF6}, {"\x1B[18~", Key::kF7}, {"\x1B[19~", Key::kF8}, {"\x1B[20~", Key::kF9},
    {"\x1B[21~", Key::kF10}, {"\x1B[23~", Key::kF11}, {"\x1B[24~", Key::kF12},
    // Shift-Tab: xterm, VTE, kitty, tmux, screen, rxvt, PuTTY (CSI Z).
    // The Linux console's Esc Tab is no CSI or SS3 form: DecodeOne takes it.
    {"\x1B[Z", Key::kShiftTab},
    // Ctrl with the cursor keys: rxvt (SS3 a-d; Ctrl-Home/End come as
    // 7^ 8^, reduced to 7~ 8~ with Ctrl).
    {"\x1BOa", Key::kCtrlUp}, {"\x1BOb", Key::kCtrlDown}, {"\x1BOc", Key::kCtrlRight},
    {"\x1BOd", Key::kCtrlLeft},
};

std::optional<Key> FindForm(std::string_view form, Match match = Match::kNormalised) {
  for (const KeyForm& f : kKeyForms) {
    if (f.match == match && f.form == form) return f.key;
  }
  return std::nullopt;
}

// Modifier parameter m of xterm's forms: m - 1 is a bit set of
// 1 Shift, 2 Alt, 4 Ctrl (8 Meta counts as Alt).
unsigned char WithModifier(Key k, int m) {
  const PcCodes c = CodesOf(k);
  const int bits = m > 1 ? m - 1 : 0;
  if (bits & 4) return c.ctrl;
  if (bits & (2 | 8)) return c.alt;
  if (bits & 1) return c.shift;
  return c.plain;
}

DecodeStatus Key0(InputEvent& ev, unsigned char sc) {
  ev = InputEvent{};
  ev.sc = sc;
  return DecodeStatus::kAccepted;
}

DecodeStatus Char(InputEvent& ev, unsigned char ch) {
  ev = InputEvent{};
  if (ch == 127) {
    ch = kCharBackspace;  // DEL is the Backspace key
  } else if (ch == '\n') {
    ch = kCharEnter;  // some terminals send LF for Enter in raw mode
  }
  ev.ch = ch;
  ev.sc = ScanCodeOf(ch);
  return DecodeStatus::kAccepted;
}

// Alt with a character: the PC gives character 0 and the key's scan code
// (the digit row and - = have scan codes of their own).
DecodeStatus AltChar(InputEvent& ev, unsigned char c) {
  if (c >= '1' && c <= '9') return Key0(ev, static_cast<unsigned char>(kScanAlt1 + c - '1'));
  if (c == '0') return Key0(ev, kScanAlt0);
  if (c == '-') return Key0(ev, kScanAltMinus);
  if (c == '=') return Key0(ev, kScanAltEquals);
  if (c == 127) return Key0(ev, kScanBackspace);
  const unsigned char sc = ScanCodeOf(c);
  if (sc == 0) return DecodeStatus::kIgnored;
  return Key0(ev, sc);
}

struct Csi {
  char prefix = 0;  // a private marker: '<', '?', '>', '='
  bool foreign = false;  // a private marker after the first parameter: no key
  std::array<int, 4> params{};
  int count = 0;
  char final = 0;
};

// The byte that ends a control sequence. rxvt's '$' (Shift) ends one too,
// though ECMA-48 makes it an intermediate byte.
bool IsFinalByte(unsigned char c) { return c == '$' || (c >= 0x40 && c <= 0x7E); }

// Parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F): what a
// sequence holds between its introducer and its final byte.
bool IsInsideByte(unsigned char c) { return c >= 0x20 && c <= 0x3F && !IsFinalByte(c); }

// Pre: s begins with "\x1B[". Reads parameters up to the final byte.
DecodeStatus ReadCsi(std::string_view s, bool final, std::size_t& used, Csi& csi) {
  std::size_t i = 2;
  if (i < s.size() && (s[i] == '<' || s[i] == '?' || s[i] == '>' || s[i] == '=')) csi.prefix = s[i++];
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (i >= kMaxSequence) {
      used = i;
      return DecodeStatus::kOverlong;
    }
    if (c >= '0' && c <= '9') {
      if (csi.count == 0) csi.count = 1;
      if (csi.count <= static_cast<int>(csi.params.size())) {
        int& p = csi.params[static_cast<std::size_t>(csi.count - 1)];
        if (p < 100000) p = p * 10 + (c - '0');
      }
    } else if (c == ';' || c == ':') {
      if (csi.count == 0) csi.count = 1;
      ++csi.count;
    } else if (IsFinalByte(c)) {
      csi.final = static_cast<char>(c);
      used = i + 1;
      return DecodeStatus::kAccepted;
    } else if (c >= 0x20 && c <= 0x2F) {
      // Other intermediate bytes: none of the keys use them.
    } else if (c >= 0x3C && c <= 0x3F) {
      csi.foreign = true;
    } else {
      // A byte that cannot be inside a sequence: drop what came before it.
      used = i;
      return DecodeStatus::kIgnored;
    }
  }
  if (final) {
    used = s.size();
    return DecodeStatus::kIgnored;
  }
  return DecodeStatus::kIncomplete;
}

int Param(const Csi& csi, int i, int fallback) {
  if (i >= csi.count || i >= static_cast<int>(csi.params.size())) return fallback;
  const int v = csi.params[static_cast<std::size_t>(i)];
  return v == 0 ? fallback : v;
}

DecodeStatus SgrMouse(const Csi& csi, InputEvent& ev) {
  if (csi.count < 3 || (csi.final != 'M' && csi.final != 'm')) return DecodeStatus::kIgnored;
  const int b = csi.params[0];
  ev = InputEvent{};
  ev.kind = InputEvent::kMouse;
  ev.mouse.col = csi.params[1];
  ev.mouse.row = csi.params[2];
  if (b & 64) {
    if ((b & 3) > 1) return DecodeStatus::kIgnored;  // sideways wheel
    ev.mouse.kind = (b & 1) ? MouseReport::kWheelDown : MouseReport::kWheelUp;
    return DecodeStatus::kAccepted;
  }
  if (b & 32) {
    ev.mouse.kind = MouseReport::kMotion;
    return DecodeStatus::kAccepted;
  }
  static constexpr int kButtons[4] = {kMouseLeft, kMouseMiddle, kMouseRight, 0};
  ev.mouse.button = kButtons[b & 3];
  ev.mouse.kind = csi.final == 'M' && (b & 3) != 3 ? MouseReport::kPress : MouseReport::kRelease;
  return DecodeStatus::kAccepted;
}

// Pre: s begins with "\x1B[M". The X10 form (rxvt, and xterm without the
// SGR mode): three bytes of button and position, each offset by 32.
DecodeStatus X10Mouse(std::string_view s, bool final, std::size_t& used, InputEvent& ev) {
  if (s.size() < 6) {
    if (!final) return DecodeStatus::kIncomplete;
    used = s.size();
    return DecodeStatus::kIgnored;
  }
  used = 6;
  const int b = static_cast<unsigned char>(s[3]) - 32;
  Csi csi;
  csi.count = 3;
  csi.final = 'M';
  csi.params = {b, static_cast<unsigned char>(s[4]) - 32, static_cast<unsigned char>(s[5]) - 32, 0};
  if (b < 0 || csi.params[1] < 1 || csi.params[2] < 1) return DecodeStatus::kIgnored;
  return SgrMouse(csi, ev);
}

// kitty's CSI code;mods u, should a terminal send it.
DecodeStatus KittyKey(const Csi& csi, InputEvent& ev) {
  const int code = Param(csi, 0, 0);
  const int bits = Param(csi, 1, 1) - 1;
  if (code <= 0 || code > 0x10FFFF) return DecodeStatus::kIgnored;
  if (code == kCharTab && (bits & 1)) return Key0(ev, kScanTab);
  if ((bits & 4) && code >= 'a' && code <= 'z') return Char(ev, static_cast<unsigned char>(code - 'a' + 1));
  if (code < 0x80) {
    if (bits & (2 | 8)) return AltChar(ev, static_cast<unsigned char>(code));
    return Char(ev, static_cast<unsigned char>(code));
  }
  const auto b = Cp437FromUnicode(static_cast<char32_t>(code));
  if (!b || *b < 0x20) return DecodeStatus::kIgnored;
  return Char(ev, *b);
}

DecodeStatus DecodeCsi(std::string_view s, bool final, std::size_t& used, InputEvent& ev) {
  if (s.size() < 3) {
    if (!final) return DecodeStatus::kIncomplete;
    used = s.size();
    return AltChar(ev, '[');
  }
  if (s[2] == '[') {
    // Linux console function keys: "\x1B[[" and one letter.
    if (s.size() < 4) {
      if (!final) return DecodeStatus::kIncomplete;
      used = s.size();
      return DecodeStatus::kIgnored;
    }
    used = 4;
    const auto k = FindForm(s.substr(0, 4));
    if (!k) return DecodeStatus::kIgnored;
    return Key0(ev, CodesOf(*k).plain);
  }
  if (s[2] == 'M') return X10Mouse(s, final, used, ev);
  Csi csi;
  const DecodeStatus st = ReadCsi(s, final, used, csi);
  if (st != DecodeStatus::kAccepted) return st;
  if (csi.foreign) return DecodeStatus::kIgnored;
  if (csi.prefix == '<') return SgrMouse(csi, ev);
  // Other private forms are terminal reports (device attributes, modes).
  if (csi.prefix != 0) return DecodeStatus::kIgnored;
  if (csi.final == 'u') return KittyKey(csi, ev);
  if (const auto k = FindForm(s.substr(0, used), Match::kAsSent)) return Key0(ev, CodesOf(*k).plain);
  std::string form = "\x1B[";
  int modifier = 1;
  if (csi.final == '~' || csi.final == '^' || csi.final == '$' || csi.final == '@') {
    const int code = Param(csi, 0, 0);
    if (code == 0 || code >= 100) return DecodeStatus::kIgnored;  // 200~ 201~: paste markers
    form += std::to_string(code) + "~";
    modifier = Param(csi, 1, 1);
    // rxvt: ^ Ctrl, $ Shift, @ Ctrl-Shift.
    if (csi.final == '^' || csi.final == '@') modifier = 5;
    if (csi.final == '$') modifier = 2;
  } else {
    // A letter form carries the modifier in its second parameter; with a
    // first parameter other than 1 it is no key (a cursor report CSI r;c R).
    if (csi.count >= 1 && Param(csi, 0, 1) != 1) return DecodeStatus::kIgnored;
    form += csi.final;
    modifier = Param(csi, 1, 1);
  }
  const auto k = FindForm(form);
  if (!k) return DecodeStatus::kIgnored;
  return Key0(ev, WithModifier(*k, modifier));
}

// Pre: s begins with "\x1BO".
DecodeStatus DecodeSs3(std::string_view s, bool final, std::size_t& used, InputEvent& ev) {
  std::size_t i = 2;
  int modifier = 1;
  // Some terminals put a modifier digit between O and the letter.
  if (i < s.size() && s[i] >= '1' && s[i] <= '9') modifier = s[i++] - '0';
  if (i >= s.size()) {
    if (!final) return DecodeStatus::kIncomplete;
    used = s.size();
    return s.size() == 2 ? AltChar(ev, 'O') : DecodeStatus::kIgnored;
  }
  used = i + 1;
  const char c = s[i];
  // The numeric keypad in application mode (xterm, VTE, rxvt, screen):
  // its characters with the keypad's scan codes, as the PC gives them.
  static constexpr std::string_view kPadKeys = "pqrstuvwxyjkmnoM";
  static constexpr std::string_view kPadChars = "0123456789*+-./\r";
  static constexpr unsigned char kPadScan[] = {
      kScanIns, kScanEnd,  kScanDown,    kScanPgDn,    kScanLeft,     kScanPad5, kScanRight, kScanHome,
      kScanUp,  kScanPgUp, kScanPadStar, kScanPadPlus, kScanPadMinus, kScanDel,  kScanSlash, kScanEnter};
  if (const auto p = kPadKeys.find(c); p != std::string_view::npos) {
    ev = InputEvent{};
    ev.ch = static_cast<unsigned char>(kPadChars[p]);
    ev.sc = kPadScan[p];
    return DecodeStatus::kAccepted;
  }
  const auto k = FindForm(std::string("\x1BO") + c);
  if (!k) return DecodeStatus::kIgnored;
  return Key0(ev, WithModifier(*k, modifier));
}

// Pre: s begins with ESC and a string introducer. The end of the string
// at its terminator (BEL or ESC \\); npos when no terminator is there
// (an ESC that starts anything else ends the search: a string holds none).
std::size_t StringEnd(std::string_view s) {
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == '\a') return i + 1;
    if (s[i] == kEsc) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : std::string_view::npos;
  }
  return std::string_view::npos;
}

// OSC, DCS, APC, PM, SOS: the string replies of a terminal. The programs
// ask for none, and the same introducers are Alt with ], P, _, ^ and X.
bool StartsString(std::string_view s) {
  return s.size() >= 2 && s[0] == kEsc && (s[1] == ']' || s[1] == 'P' || s[1] == '_' || s[1] == '^' || s[1] == 'X');
}

DecodeStatus Utf8Key(std::string_view s, bool final, std::size_t& used, InputEvent& ev) {
  const Utf8Char u = DecodeUtf8(s);
  if (u.status == Utf8Char::kIncomplete && !final) return DecodeStatus::kIncomplete;
  used = u.length;  // an invalid byte goes; a broken sequence up to the bad byte
  if (u.status != Utf8Char::kValid) return DecodeStatus::kIgnored;
  const auto b = Cp437FromUnicode(u.cp);
  if (!b || *b < 0x20 || *b == 0x7F) return DecodeStatus::kIgnored;  // not in code page 437
  return Char(ev, *b);
}

}  // namespace

DecodeStatus DecodeOne(std::string_view s, bool final, std::size_t& used, InputEvent& ev,
                       const EightBitKeys* eightBit) {
  used = 0;
  if (s.empty()) return DecodeStatus::kIncomplete;
  const auto c0 = static_cast<unsigned char>(s[0]);
  if (c0 >= 0x80 && eightBit != nullptr) {
    used = 1;
    const unsigned char c = (*eightBit)[c0 - 0x80];
    return c == 0 ? DecodeStatus::kIgnored : Char(ev, c);
  }
  if (c0 >= 0x80) return Utf8Key(s, final, used, ev);
  if (c0 != kEsc) {
    used = 1;
    return Char(ev, c0);
  }
  if (s.size() == 1) {
    if (!final) return DecodeStatus::kIncomplete;
    used = 1;
    return Char(ev, c0);  // the lone Esc key
  }
  const char c1 = s[1];
  if (c1 == '[') return DecodeCsi(s, final, used, ev);
  if (c1 == 'O') return DecodeSs3(s, final, used, ev);
  if (c1 == '\t') {
    used = 2;
    return Key0(ev, kScanTab);  // Shift-Tab of the Linux console
  }
  if (StartsString(s)) {
    // A whole string is swallowed; without its terminator it is the Alt
    // key with that character, and what follows is typed text.
    const std::size_t end = StringEnd(s);
    if (end != std::string_view::npos) {
      used = end;
      return DecodeStatus::kIgnored;
    }
  }
  const auto b1 = static_cast<unsigned char>(c1);
  if (b1 == 0x1B || b1 >= 0x80 || (b1 < 0x20 && b1 != '\r')) {
    // Esc before another Esc, a control or a non-ASCII character: the Esc
    // key, and the next byte on its own.
    used = 1;
    return Char(ev, c0);
  }
  used = 2;
  if (b1 == '\r') return Key0(ev, kScanEnter);  // Alt-Enter
  return AltChar(ev, b1);
}

std::size_t InputDecoder::Swallow(std::size_t pos) {
  while (pos < buf_.size()) {
    const auto c = static_cast<unsigned char>(buf_[pos]);
    if (IsInsideByte(c)) {
      ++pos;
      continue;
    }
    swallowing_ = false;
    // The final byte ends the sequence; any other byte cannot be inside
    // one, so the sequence ended before it and the byte is input again.
    return IsFinalByte(c) ? pos + 1 : pos;
  }
  return pos;
}

void InputDecoder::Run(bool final, std::vector<InputEvent>& out) {
  std::size_t pos = 0;
  for (;;) {
    if (swallowing_) pos = Swallow(pos);
    if (pos >= buf_.size()) break;
    const std::string_view rest = std::string_view(buf_).substr(pos);
    std::size_t used = 0;
    InputEvent ev;
    const DecodeStatus st = DecodeOne(rest, final, used, ev, eightBit_ ? &*eightBit_ : nullptr);
    if (st == DecodeStatus::kIncomplete) break;
    if (st == DecodeStatus::kAccepted) out.push_back(ev);
    if (st == DecodeStatus::kOverlong) swallowing_ = true;
    pos += used;
  }
  buf_.erase(0, pos);
  // A sequence cut off by the timeout is over: what comes later is typed.
  if (final) swallowing_ = false;
}

void InputDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  buf_.append(bytes);
  Run(false, out);
}

void InputDecoder::Expire(std::vector<InputEvent>& out) { Run(true, out); }

}  // namespace qz::platform
