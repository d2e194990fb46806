#include "platform/printer/escp_interpreter.h"

#include <algorithm>
#include <array>

#include "platform/host/text/cp437.h"

namespace qz::platform {
namespace {

constexpr unsigned char kEsc = 27;
constexpr int kCondensedPica = 21;   // 17.1 characters per inch
constexpr int kCondensedElite = 18;  // 20 characters per inch
constexpr int kDefaultTab = 8;       // a tab stop every 8 characters
constexpr int kMaxTabs = 32;
constexpr int kMaxVerticalTabs = 16;

// The twelve positions of ASCII that the international character sets of
// ESC R n replace: # $ @ [ \ ] ^ ` { | } ~.
constexpr std::array<unsigned char, 12> kNationalPositions = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                                              0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
constexpr std::array<std::u32string_view, 13> kNationalSets = {
    U"#$@[\\]^`{|}~",  // 0 USA
    U"#$à°ç§^`éùè¨",   // 1 France
    U"#$§ÄÖÜ^`äöüß",   // 2 Germany
    U"£$@[\\]^`{|}~",  // 3 United Kingdom
    U"#$@ÆØÅ^`æøå~",   // 4 Denmark I
    U"#¤ÉÄÖÅÜéäöåü",   // 5 Sweden
    U"#$@°\\é^ùàòèì",  // 6 Italy
    U"₧$@¡Ñ¿^`¨ñ}~",   // 7 Spain I
    U"#$@[¥]^`{|}~",   // 8 Japan
    U"#¤ÉÆØÅÜéæøåü",   // 9 Norway
    U"#$ÉÆØÅÜéæøåü",   // 10 Denmark II
    U"#$á¡Ñ¿é`íñóú",   // 11 Spain II
    U"#$á¡Ñ¿éüíñóú",   // 12 Latin America
};

char32_t Glyph(unsigned char c, int charset) {
  if (charset > 0) {
    const auto* pos = std::find(kNationalPositions.begin(), kNationalPositions.end(), c);
    if (pos != kNationalPositions.end()) {
      return kNationalSets[static_cast<std::size_t>(charset)][static_cast<std::size_t>(
          pos - kNationalPositions.begin())];
    }
  }
  return Cp437Glyph(c);
}

int Word(std::string_view seq, std::size_t at) {
  return static_cast<unsigned char>(seq[at]) | static_cast<unsigned char>(seq[at + 1]) << 8;
}

// A byte a printer prints as a mark: neither a control nor a blank.
bool Inked(unsigned char c) { return c > 0x20 && c != 0x7F && c != 0xFF; }

// The commands of two bytes that the interpreter knows, beside those of
// FormOf's table; every other two-byte command is named as unknown.
constexpr std::string_view kKnownShort = "@EFGH45PMg01267<>#=89OT\x0E\x0F";
// The extended commands ESC ( c of the command set.
constexpr std::string_view kKnownExtended = "CcVvUt-^GiBKRe$";

// A flag parameter is 0/1 or the digits '0'/'1'.
bool On(unsigned char n) { return (n & 1) != 0; }

// How an ESC sequence goes on after its header.
enum class Tail { kNone, kBytes, kToNul, kUserChars, kRle };
struct Form {
  std::size_t header = 2;  // ESC, command and parameters
  Tail tail = Tail::kNone;
  std::size_t bytes = 0;   // kBytes: data count; kRle: decoded count
  bool known = true;       // a command of the set, not merely its length
};

// The form of the sequence in `seq` (ESC first); false while its header is
// still incomplete. Lengths follow the command set of the 9- and 24-pin
// printers; a command it does not have is two bytes long.
bool FormOf(std::string_view seq, Form& form) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
  if (seq.size() < 2) return false;
  const unsigned char cmd = at(1);
  switch (cmd) {
    case ' ': case '!': case '%': case '+': case '-': case '/': case '3': case 'A':
    case 'I': case 'J': case 'N': case 'Q': case 'R': case 'S': case 'U': case 'W':
    case 'a': case 'i': case 'j': case 'k': case 'l': case 'm': case 'p': case 'q':
    case 'r': case 's': case 't': case 'w': case 'x': case 25:  // EM: sheet feeder
      form.header = 3;
      break;
    case 'C':  // ESC C n (lines) or ESC C NUL n (inches)
      if (seq.size() < 3) return false;
      form.header = at(2) == 0 ? 4 : 3;
      break;
    case '$': case '\\': case '?': case 'c': case 'e': case 'f':
      form.header = 4;
      break;
    case ':':  // copy the character ROM: ESC : NUL n NUL; IBM's 12 cpi: ESC : alone
      if (seq.size() < 3) return false;
      form.header = at(2) == 0 ? 5 : 2;
      break;
    case 'X':  // pitch and point: ESC X m nL nH
      form.header = 5;
      break;
    case 'K': case 'L': case 'Y': case 'Z':  // 8-dot graphics: ESC K nL nH data
      if (seq.size() < 4) return false;
      form = {4, Tail::kBytes, static_cast<std::size_t>(Word(seq, 2))};
      break;
    case '*': {  // bit image: ESC * m nL nH, 1, 3 or 6 bytes a column
      if (seq.size() < 5) return false;
      const unsigned char m = at(2);
      const std::size_t perColumn = m >= 64 ? 6 : m >= 32 ? 3 : 1;
      form = {5, Tail::kBytes, perColumn * static_cast<std::size_t>(Word(seq, 3))};
      break;
    }
    case '^':  // 9-pin graphics: ESC ^ m nL nH, 2 bytes a column
      if (seq.size() < 5) return false;
      form = {5, Tail::kBytes, 2 * static_cast<std::size_t>(Word(seq, 3))};
      break;
    case '(':  // extended commands: ESC ( c nL nH data
      if (seq.size() < 5) return false;
      form = {5, Tail::kBytes, static_cast<std::size_t>(Word(seq, 3)),
              kKnownExtended.find(static_cast<char>(at(2))) != std::string_view::npos};
      break;
    case '.': {  // raster graphics: ESC . c v h m nL nH data
      if (seq.size() < 8) return false;
      const std::size_t rows = at(5);
      const std::size_t bytes = rows * ((static_cast<std::size_t>(Word(seq, 6)) + 7) / 8);
      // Mode 0 is plain, mode 1 run-length coded; the others switch the
      // printer into a graphics mode of its own, which is not followed.
      if (at(2) == 0) form = {8, Tail::kBytes, bytes};
      else if (at(2) == 1) form = {8, Tail::kRle, bytes};
      else form = {8, Tail::kNone, 0};
      break;
    }
    case '&':  // user-defined characters: ESC & NUL n1 n2, then each one
      form = {5, Tail::kUserChars, 0};
      break;
    case 'B': case 'D':  // vertical and horizontal tab stops, ended by NUL
      form = {2, Tail::kToNul, 0};
      break;
    case 'b':  // vertical tab stops of a channel: ESC b n ... NUL
      form = {3, Tail::kToNul, 0};
      break;
    default:
      form.header = 2;
      form.known = kKnownShort.find(static_cast<char>(cmd)) != std::string_view::npos;
      break;
  }
  return seq.size() >= form.header;
}

}  // namespace

void PutGlyph(PrintedPage& page, int x, int y, int cellWidth, TextStyle style, char32_t glyph) {
  auto& runs = page.runs;
  if (!runs.empty()) {
    TextRun& last = runs.back();
    if (last.y == y && last.cellWidth == cellWidth && last.style == style &&
        last.x + static_cast<int>(last.text.size()) * cellWidth == x) {
      last.text += glyph;
      return;
    }
  }
  runs.push_back(TextRun{x, y, cellWidth, style, std::u32string(1, glyph)});
}

std::string SequenceName(std::string_view seq) {
  std::string name = "ESC";
  if (seq.size() > 1) name += ' ';
  for (std::size_t i = 1; i < seq.size(); ++i) {
    const auto c = static_cast<unsigned char>(seq[i]);
    if (c > 0x20 && c < 0x7F) name += static_cast<char>(c);
    else name += "<" + std::to_string(c) + ">";
  }
  return name;
}

void UnknownCommands::Note(std::string_view key, std::string_view seq) {
  if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) return;
  seen_.emplace_back(key);
  fresh_.push_back(SequenceName(seq));
}

std::vector<std::string> UnknownCommands::Take() {
  std::vector<std::string> names;
  names.swap(fresh_);
  return names;
}

EscpInterpreter::EscpInterpreter(PrintArea area) : area_(area) { Reset(); }

void EscpInterpreter::Reset() {
  pitch_ = kPicaWidth;
  ibmElite_ = false;
  condensed_ = doubleWidth_ = lineDoubleWidth_ = false;
  emphasised_ = doubleStrike_ = italic_ = underline_ = false;
  lineSpacing_ = kSixthInch;
  pageLength_ = 0;
  leftMargin_ = 0;
  rightMargin_ = area_.width;
  charset_ = 0;
  tabs_.clear();
  for (int col = kDefaultTab; col * kPicaWidth < area_.width; col += kDefaultTab) {
    tabs_.push_back(col * kPicaWidth);
  }
}

void EscpInterpreter::Feed(std::string_view bytes) {
  for (char c : bytes) Byte(static_cast<unsigned char>(c));
}

void EscpInterpreter::Finish() {
  mode_ = Mode::kText;
  seq_.clear();
  if (!page_.runs.empty()) EndPage();
}

std::vector<PrintedPage> EscpInterpreter::TakePages() {
  std::vector<PrintedPage> pages;
  pages.swap(done_);
  return pages;
}

void EscpInterpreter::Byte(unsigned char c) {
  switch (mode_) {
    case Mode::kText:
      if (c == kEsc) {
        seq_.assign(1, static_cast<char>(c));
        mode_ = Mode::kEscape;
      } else if (c < 0x20 || c == 0x7F) {
        Control(c);
      } else {
        Print(c);
      }
      return;
    case Mode::kEscape:
      seq_ += static_cast<char>(c);
      if (Form form; FormOf(seq_, form)) {
        mode_ = Mode::kText;
        // A byte looked at to tell the form that is not part of it (IBM's
        // ESC : without its NUL) is read again after the command.
        std::string after;
        if (seq_.size() > form.header) {
          after = seq_.substr(form.header);
          seq_.resize(form.header);
        }
        if (!form.known) {
          const std::size_t keyLength = seq_[1] == '(' ? 3 : 2;
          unknown_.Note(std::string_view(seq_).substr(0, keyLength), seq_);
        }
        Escape();
        switch (form.tail) {
          case Tail::kNone: break;
          case Tail::kBytes:
            skip_ = form.bytes;
            if (skip_ > 0) mode_ = Mode::kSkip;
            break;
          case Tail::kToNul:
            nulValues_ = 0;
            lastValue_ = -1;
            mode_ = Mode::kToNul;
            break;
          case Tail::kUserChars: {
            const int first = static_cast<unsigned char>(seq_[3]);
            const int last = static_cast<unsigned char>(seq_[4]);
            userChars_ = last >= first ? last - first + 1 : 0;
            userHeader_.clear();
            if (userChars_ > 0) mode_ = Mode::kUserChars;
            break;
          }
          case Tail::kRle:
            rleLeft_ = form.bytes;
            skip_ = 0;
            if (rleLeft_ > 0) mode_ = Mode::kRle;
            break;
        }
        for (char b : after) Byte(static_cast<unsigned char>(b));
      }
      return;
    case Mode::kSkip:
      // Data of a command; text that a wrong length takes for data counts
      // as text sent.
      if (Inked(c)) ++counts_.textBytes;
      if (--skip_ == 0) mode_ = Mode::kText;
      return;
    case Mode::kToNul: {
      // A list of stops ends at NUL or at a value not above the one before
      // (either is taken as its end), or when it is full.
      const bool horizontal = seq_[1] == 'D';
      if (c == 0 || c <= lastValue_) {
        if (horizontal && nulValues_ == 0) tabs_.clear();  // ESC D NUL: no stops
        mode_ = Mode::kText;
        return;
      }
      if (horizontal) {
        if (nulValues_ == 0) tabs_.clear();
        tabs_.push_back(c * PitchWidth());
      }
      lastValue_ = c;
      if (++nulValues_ >= (horizontal ? kMaxTabs : kMaxVerticalTabs)) mode_ = Mode::kText;
      return;
    }
    case Mode::kUserChars:
      // Each character: left space, width, right space, then 3 bytes a column.
      if (userHeader_.size() < 3) {
        userHeader_ += static_cast<char>(c);
        if (userHeader_.size() < 3) return;
        skip_ = 3 * static_cast<std::size_t>(static_cast<unsigned char>(userHeader_[1]));
      } else {
        --skip_;
      }
      if (skip_ == 0) {
        userHeader_.clear();
        if (--userChars_ == 0) mode_ = Mode::kText;
      }
      return;
    case Mode::kRle:
      // Counter bytes: below 128, that many plus one bytes follow as they
      // are; from 128 on, one byte follows, repeated 257 - counter times.
      if (skip_ > 0) {
        --skip_;
      } else if (c < 128) {
        skip_ = static_cast<std::size_t>(c) + 1;
        rleLeft_ -= std::min(skip_, rleLeft_);
      } else {
        skip_ = 1;
        rleLeft_ -= std::min(257 - static_cast<std::size_t>(c), rleLeft_);
      }
      if (skip_ == 0 && rleLeft_ == 0) mode_ = Mode::kText;
      return;
  }
}

void EscpInterpreter::Control(unsigned char c) {
  switch (c) {
    case 8:  // BS: back one character, for overprinting
      x_ = std::max(leftMargin_, x_ - CharWidth());
      break;
    case 9: {  // HT: to the next tab stop
      const auto next = std::upper_bound(tabs_.begin(), tabs_.end(), x_ - leftMargin_);
      if (next != tabs_.end() && leftMargin_ + *next < rightMargin_) x_ = leftMargin_ + *next;
      break;
    }
    case 10:  // LF: next line, back to the left margin
    case 11:  // VT: without tab stops set, a line feed
      LineFeed(lineSpacing_);
      break;
    case 12:  // FF: next page
      EndPage();
      break;
    case 13:  // CR
      x_ = leftMargin_;
      break;
    case 14:  // SO: double width for the rest of the line
      lineDoubleWidth_ = true;
      break;
    case 15:  // SI: condensed
      condensed_ = true;
      break;
    case 18:  // DC2: condensed off; on IBM's printers also back from 12 to 10 cpi
      condensed_ = false;
      if (ibmElite_) pitch_ = kPicaWidth;
      ibmElite_ = false;
      break;
    case 20:  // DC4: the double width of SO off
      lineDoubleWidth_ = false;
      break;
    default:  // NUL, BEL, DC1, DC3, CAN, DEL and the rest print nothing
      break;
  }
}

void EscpInterpreter::Escape() {
  const auto at = [&](std::size_t i) {
    return i < seq_.size() ? static_cast<unsigned char>(seq_[i]) : static_cast<unsigned char>(0);
  };
  const unsigned char n = at(2);
  switch (at(1)) {
    case '@': Reset(); break;
    case 'E': emphasised_ = true; break;
    case 'F': emphasised_ = false; break;
    case 'G': doubleStrike_ = true; break;
    case 'H': doubleStrike_ = false; break;
    case '4': italic_ = true; break;
    case '5': italic_ = false; break;
    case '-': underline_ = (n & 3) != 0; break;  // 1 single, 2 double, as digits too
    case 'W':
      doubleWidth_ = On(n);
      if (!doubleWidth_) lineDoubleWidth_ = false;
      break;
    case 14: lineDoubleWidth_ = true; break;  // ESC SO
    case 15: condensed_ = true; break;        // ESC SI
    case 'P': pitch_ = kPicaWidth; ibmElite_ = false; break;
    case 'M': pitch_ = kEliteWidth; ibmElite_ = false; break;
    case 'g': pitch_ = kMicronWidth; break;
    case ':':  // the IBM printers' 12 cpi; Epson's ROM copy changes nothing that shows
      if (seq_.size() == 2) {
        pitch_ = kEliteWidth;
        ibmElite_ = true;
      }
      break;
    case '0': lineSpacing_ = kEighthInch; break;
    case '1': lineSpacing_ = 35; break;  // 7/72 inch
    case '2': lineSpacing_ = kSixthInch; break;
    case '3': lineSpacing_ = 2 * n; break;  // n/180 inch
    case 'A': lineSpacing_ = 6 * n; break;  // n/60 inch
    case '+': lineSpacing_ = n; break;      // n/360 inch
    case 'J': LineFeed(2 * n); break;       // feed n/180 inch once
    case 'C':
      if (n != 0) pageLength_ = n * lineSpacing_;
      else if (at(3) != 0) pageLength_ = at(3) * kDotsPerInch;
      break;
    case '!':  // master select
      pitch_ = (n & 1) != 0 ? kEliteWidth : kPicaWidth;
      condensed_ = (n & 4) != 0;
      emphasised_ = (n & 8) != 0;
      doubleStrike_ = (n & 16) != 0;
      doubleWidth_ = (n & 32) != 0;
      italic_ = (n & 64) != 0;
      underline_ = (n & 128) != 0;
      break;
    case 'l': {  // left margin, in columns of the current pitch
      const int margin = n * PitchWidth();
      if (margin < rightMargin_) {
        leftMargin_ = margin;
        x_ = std::max(x_, leftMargin_);
      }
      break;
    }
    case 'Q': {  // right margin: the last column
      const int margin = std::min(n * PitchWidth(), area_.width);
      if (margin > leftMargin_) rightMargin_ = margin;
      break;
    }
    case 'R': charset_ = n < kNationalSets.size() ? n : 0; break;
    case '$': x_ = std::min(leftMargin_ + 6 * Word(seq_, 2), rightMargin_); break;  // 1/60 inch
    case '\\': {  // relative, in 1/120 inch, signed
      const int move = static_cast<std::int16_t>(Word(seq_, 2)) * 3;
      x_ = std::clamp(x_ + move, leftMargin_, rightMargin_);
      break;
    }
    default: break;  // every other command changes nothing that shows
  }
}

int EscpInterpreter::PitchWidth() const { return pitch_; }

int EscpInterpreter::CharWidth() const {
  int width = pitch_;
  if (condensed_ && pitch_ == kPicaWidth) width = kCondensedPica;
  if (condensed_ && pitch_ == kEliteWidth) width = kCondensedElite;
  return doubleWidth_ || lineDoubleWidth_ ? 2 * width : width;
}

int EscpInterpreter::PageLength() const {
  return pageLength_ > 0 ? std::min(pageLength_, area_.height) : area_.height;
}

void EscpInterpreter::Print(unsigned char c) {
  if (Inked(c)) ++counts_.textBytes;
  const int width = CharWidth();
  if (x_ + width > rightMargin_) {
    if (x_ > leftMargin_) LineFeed(lineSpacing_);  // the line is full: the printer wraps
    if (x_ + width > rightMargin_) return;          // wider than the whole line
  }
  const TextStyle style{emphasised_ || doubleStrike_, italic_, underline_};
  if (Inked(c)) ++counts_.glyphs;
  PutGlyph(page_, x_, y_, width, style, Glyph(c, charset_));
  x_ += width;
}

void EscpInterpreter::LineFeed(int dots) {
  x_ = leftMargin_;
  lineDoubleWidth_ = false;
  y_ += dots;
  // A line that would not fit whole goes onto the next page.
  if (y_ + std::max(lineSpacing_, 1) > PageLength()) EndPage();
}

void EscpInterpreter::EndPage() {
  done_.push_back(std::move(page_));
  page_ = PrintedPage{};
  x_ = leftMargin_;
  y_ = 0;
  lineDoubleWidth_ = false;
}

std::vector<PrintedPage> InterpretPrinterStream(std::string_view bytes, PrintArea area) {
  EscpInterpreter printer(area);
  printer.Feed(bytes);
  printer.Finish();
  return printer.TakePages();
}

}  // namespace qz::platform
