#include "platform/printer/pcl_interpreter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "platform/host/text/ascii.h"
#include "platform/host/text/cp437.h"

namespace qz::platform {
namespace {

constexpr unsigned char kEsc = 27;
constexpr int kDecipointsPerDot = 2;  // 1/720 inch against 1/360
constexpr int kTabColumns = 8;
constexpr std::size_t kMaxValue = 32;     // characters of a value field
constexpr std::size_t kMaxPushed = 20;    // positions ESC &f0S keeps
constexpr std::size_t kMaxSequence = 64;  // of a name shown for a sequence
constexpr std::string_view kJobControl = "@PJL";  // a job control line's start

// HP Roman-8 from 0xA0 on; 0x20-0x7E are ASCII, 0x80-0x9F print nothing.
constexpr std::u32string_view kRoman8High =
    U"\u00A0ÀÂÈÊËÎÏ´ˋˆ¨˜ÙÛ₤¯Ýý°ÇçÑñ¡¿¤£¥§ƒ¢âêôûáéóúàèòùäëöüÅîØÆåíøæÄìÖÜÉïßÔÁÃãÐðÍÌÓÒÕõŠšÚŸÿÞþ·µ¶¾—¼½ªº«■»±\u00A0";

// A byte a printer prints as a mark.
bool Inked(char32_t glyph) { return glyph != 0 && glyph != U' ' && glyph != 0xA0; }


// The number of a value field ("12", "+1.5", "-3"); 0 when it is empty.
double ValueOf(std::string_view text) {
  double value = 0;
  double scale = 0;
  bool negative = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 0 && (c == '+' || c == '-')) {
      negative = c == '-';
    } else if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale == 0) {
        value = std::min(value * 10 + (c - '0'), 1e6);
      } else {
        scale /= 10;
        value += (c - '0') * scale;
      }
    }
  }
  return negative ? -value : value;
}

int Round(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e7, 1e7))); }

// Whether the value field is a move from where the cursor is.
bool Relative(std::string_view text) { return !text.empty() && (text[0] == '+' || text[0] == '-'); }

}  // namespace

bool PclValueByte(unsigned char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

char32_t PclGlyph(unsigned char c, PclInterpreter::SymbolSet set) {
  switch (set) {
    case PclInterpreter::SymbolSet::kPc8: return c >= 0x20 && c != 0x7F ? Cp437Glyph(c) : 0;
    case PclInterpreter::SymbolSet::kAscii: return c >= 0x20 && c < 0x7F ? c : 0;
    case PclInterpreter::SymbolSet::kLatin1: return (c >= 0x20 && c < 0x7F) || c >= 0xA0 ? c : 0;
    case PclInterpreter::SymbolSet::kRoman8:
      if (c >= 0x20 && c < 0x7F) return c;
      return c >= 0xA0 ? kRoman8High[c - 0xA0] : 0;
  }
  return 0;
}

PclInterpreter::PclInterpreter(PrintArea area) : area_(area) { Reset(); }

void PclInterpreter::Reset() {
  hmi_ = kPicaWidth;
  vmi_ = kSixthInch;
  pageLength_ = area_.height;
  topMargin_ = 0;
  textLength_ = pageLength_;
  perforationSkip_ = true;
  leftMargin_ = 0;
  rightMargin_ = area_.width;
  bold_ = italic_ = underline_ = false;
  wrap_ = false;
  lineTermination_ = 0;
  unitsPerInch_ = 300;
  symbols_ = SymbolSet::kPc8;
  pushed_.clear();
  x_ = leftMargin_;
  y_ = topMargin_;
}

void PclInterpreter::Feed(std::string_view bytes) {
  for (char c : bytes) Byte(static_cast<unsigned char>(c));
}

void PclInterpreter::Finish() {
  if (mode_ == Mode::kJobLine && jobLine_.size() < kJobControl.size()) {
    // A last line that was not job control after all.
    const std::string line = std::move(jobLine_);
    jobLine_.clear();
    mode_ = Mode::kText;
    for (char c : line) Byte(static_cast<unsigned char>(c));
  }
  mode_ = Mode::kText;
  if (!page_.runs.empty()) EndPage();
}

std::vector<PrintedPage> PclInterpreter::TakePages() {
  std::vector<PrintedPage> pages;
  pages.swap(done_);
  return pages;
}

void PclInterpreter::Byte(unsigned char c) {
  switch (mode_) {
    case Mode::kText:
      if (c == kEsc) {
        seq_.assign(1, static_cast<char>(c));
        mode_ = Mode::kEscape;
      } else if (c < 0x20) {
        Control(c);
      } else {
        Print(c);
      }
      return;
    case Mode::kEscape:
      if (c >= 0x21 && c <= 0x2F) {  // a parameterised sequence
        seq_ += static_cast<char>(c);
        family_ = c;
        group_ = 0;
        value_.clear();
        mode_ = Mode::kParameter;
      } else if (c >= 0x30 && c <= 0x7E) {
        seq_ += static_cast<char>(c);
        mode_ = Mode::kText;
        TwoByteCommand(c);
      } else {
        // No sequence: the byte is read as if the ESC had not come.
        mode_ = Mode::kText;
        Byte(c);
      }
      return;
    case Mode::kParameter:
      ParameterByte(c);
      return;
    case Mode::kData:
      if (Inked(c)) ++counts_.textBytes;
      if (--dataLeft_ == 0) mode_ = Mode::kText;
      return;
    case Mode::kTransparent:
      // Printed as it is, controls too, with the glyphs of the symbol set.
      if (--dataLeft_ == 0) mode_ = Mode::kText;
      Print(c);
      return;
    case Mode::kJobLine: {
      // After a job start, lines of job control ("@PJL ...") up to their
      // line end are not printed; any other line is.
      if (jobLine_.size() >= kJobControl.size()) {
        if (c == '\n') jobLine_.clear();
        return;
      }
      // The bytes before this one matched already.
      jobLine_ += static_cast<char>(c);
      if (UpperAsciiChar(static_cast<char>(c)) != kJobControl[jobLine_.size() - 1]) {
        const std::string line = std::move(jobLine_);
        jobLine_.clear();
        mode_ = Mode::kText;
        for (char b : line) Byte(static_cast<unsigned char>(b));
      }
      return;
    }
  }
}

void PclInterpreter::ParameterByte(unsigned char c) {
  const bool kept = seq_.size() < kMaxSequence;
  if (kept) seq_ += static_cast<char>(c);
  const bool first = seq_.size() == 3;
  if (first && c >= 0x60 && c <= 0x7E) {
    group_ = c;
    return;
  }
  if (PclValueByte(c)) {
    if (value_.size() < kMaxValue) value_ += static_cast<char>(c);
    return;
  }
  const bool combined = c >= 0x60 && c <= 0x7E;
  const bool last = c >= 0x40 && c <= 0x5E;
  if (!combined && !last) {
    // Not a sequence after all: it is named, and the byte is read as text.
    if (kept) seq_.pop_back();
    unknown_.Note(seq_.substr(0, 3), seq_);
    mode_ = Mode::kText;
    Byte(c);
    return;
  }
  mode_ = last ? Mode::kText : Mode::kParameter;
  Parameter(static_cast<unsigned char>(last ? c : c - 0x20));
  value_.clear();
  if (dataLeft_ > 0 && (mode_ == Mode::kParameter || mode_ == Mode::kText)) {
    // Binary data follows the parameter that gives its length.
    mode_ = transparent_ ? Mode::kTransparent : Mode::kData;
    transparent_ = false;
  }
}

void PclInterpreter::TwoByteCommand(unsigned char c) {
  switch (c) {
    case 'E':  // reset: a page with something on it comes out
      if (!page_.runs.empty()) EndPage();
      Reset();
      break;
    case '9':  // margins cleared
      leftMargin_ = 0;
      rightMargin_ = area_.width;
      break;
    case '=':  // half a line feed
      LineFeed(vmi_ / 2);
      break;
    case 'Y': case 'Z': case 'z':  // display functions, self test
      break;
    default:
      unknown_.Note(seq_, seq_);
      break;
  }
}

void PclInterpreter::Parameter(unsigned char command) {
  const double v = ValueOf(value_);
  const bool relative = Relative(value_);
  const auto moveX = [&](double dots) {
    x_ = std::clamp(Round(relative ? x_ + dots : dots), 0, area_.width);
  };
  const auto moveY = [&](double dots) {
    y_ = std::max(0, Round(relative ? y_ + dots : topMargin_ + dots));
  };
  bool known = true;
  const int key = family_ << 16 | group_ << 8 | command;
  const auto K = [](char family, char group, char cmd) {
    return static_cast<unsigned char>(family) << 16 | static_cast<unsigned char>(group) << 8 |
           static_cast<unsigned char>(cmd);
  };
  if (command == 'W') {
    // Binary data of the length given, in every family: fonts, raster,
    // configuration.
    dataLeft_ = static_cast<std::size_t>(std::max(0, Round(v)));
  } else if (key == K('&', 'p', 'X')) {
    dataLeft_ = static_cast<std::size_t>(std::max(0, Round(v)));
    transparent_ = dataLeft_ > 0;
  } else if (family_ == '(' && group_ == 0 && command != '@' && command != 'X') {
    // A symbol set: its number and letter.
    const std::string id = std::to_string(Round(v)) + static_cast<char>(command);
    if (id == "10U") symbols_ = SymbolSet::kPc8;
    else if (id == "8U") symbols_ = SymbolSet::kRoman8;
    else if (id == "0N") symbols_ = SymbolSet::kLatin1;
    else if (id == "0U") symbols_ = SymbolSet::kAscii;
    else known = false;
  } else {
    switch (key) {
      case K('(', 's', 'B'): bold_ = v > 0; break;  // stroke weight: 0 medium, 3 bold
      case K('(', 's', 'S'): italic_ = (Round(v) & 3) != 0; break;  // posture in the low bits
      case K('(', 's', 'H'):  // pitch, characters per inch
        if (v > 0) hmi_ = std::max(1, Round(kDotsPerInch / v));
        break;
      case K('&', 'k', 'S'):  // pitch mode
        if (Round(v) == 0) hmi_ = kPicaWidth;
        else if (Round(v) == 2) hmi_ = Round(kDotsPerInch / 16.67);
        else if (Round(v) == 4) hmi_ = kEliteWidth;
        break;
      case K('&', 'k', 'H'):  // horizontal motion index, 1/120 inch
        if (v > 0) hmi_ = std::max(1, Round(v * kDotsPerInch / 120));
        break;
      case K('&', 'k', 'G'): lineTermination_ = Round(v) & 3; break;
      case K('&', 'd', 'D'): underline_ = true; break;
      case K('&', 'd', '@'): underline_ = false; break;
      case K('&', 'l', 'D'):  // lines per inch
        if (v > 0 && v <= 48) vmi_ = Round(kDotsPerInch / v);
        break;
      case K('&', 'l', 'C'):  // vertical motion index, 1/48 inch
        if (v >= 0) vmi_ = Round(v * kDotsPerInch / 48);
        break;
      case K('&', 'l', 'P'):  // page length in lines: margins as after a reset
        if (v > 0) {
          pageLength_ = std::min(Round(v * vmi_), area_.height);
          topMargin_ = 0;
          textLength_ = pageLength_;
        }
        break;
      case K('&', 'l', 'E'):  // top margin in lines
        if (v >= 0 && Round(v * vmi_) < pageLength_) {
          topMargin_ = Round(v * vmi_);
          textLength_ = pageLength_ - topMargin_;
          if (page_.runs.empty()) y_ = std::max(y_, topMargin_);
        }
        break;
      case K('&', 'l', 'F'):  // text length in lines
        if (v > 0) textLength_ = std::min(Round(v * vmi_), pageLength_ - topMargin_);
        break;
      case K('&', 'l', 'L'): perforationSkip_ = Round(v) != 0; break;
      case K('&', 'l', 'O'):  // orientation: the form keeps the paper's upright page
      case K('&', 'l', 'A'): case K('&', 'l', 'H'): case K('&', 'l', 'X'): case K('&', 'l', 'S'):
      case K('&', 'l', 'G'): case K('&', 'l', 'M'): case K('&', 'l', 'T'): case K('&', 'l', 'U'):
      case K('&', 'l', 'Z'):  // paper, tray, copies, sides, bin, media, separation, registration
        break;
      case K('&', 'a', 'C'): moveX(v * hmi_); break;   // column
      case K('&', 'a', 'H'): moveX(v / kDecipointsPerDot); break;
      case K('&', 'a', 'R'): moveY(v * vmi_); break;   // row
      case K('&', 'a', 'V'): moveY(v / kDecipointsPerDot); break;
      case K('*', 'p', 'X'): moveX(v * kDotsPerInch / unitsPerInch_); break;
      case K('*', 'p', 'Y'): moveY(v * kDotsPerInch / unitsPerInch_); break;
      case K('&', 'u', 'D'):
        if (v > 0) unitsPerInch_ = Round(v);
        break;
      case K('&', 'a', 'L'): {  // left margin, in columns
        const int margin = Round(v * hmi_);
        if (margin >= 0 && margin < rightMargin_) {
          leftMargin_ = margin;
          x_ = std::max(x_, leftMargin_);
        }
        break;
      }
      case K('&', 'a', 'M'): {  // right margin: the right edge of that column
        const int margin = std::min(Round((v + 1) * hmi_), area_.width);
        if (margin > leftMargin_) rightMargin_ = margin;
        break;
      }
      case K('&', 's', 'C'): wrap_ = Round(v) == 0; break;
      case K('&', 'f', 'S'):  // push or pop the position
        if (Round(v) == 0 && pushed_.size() < kMaxPushed) {
          pushed_.emplace_back(x_, y_);
        } else if (Round(v) == 1 && !pushed_.empty()) {
          std::tie(x_, y_) = pushed_.back();
          pushed_.pop_back();
        }
        break;
      case K('%', 0, 'X'):  // job start: job control lines may follow
        if (Round(v) == -12345) {
          mode_ = Mode::kJobLine;
          jobLine_.clear();
        }
        break;
      case K('%', 0, 'A'):  // back from vector graphics
      // The font's typeface, height and spacing: the printer has one font.
      case K('(', 's', 'T'): case K('(', 's', 'V'): case K('(', 's', 'P'): case K('(', 0, '@'):
      case K('(', 0, 'X'): case K(')', 's', 'B'): case K(')', 's', 'S'): case K(')', 's', 'H'):
      case K(')', 's', 'T'): case K(')', 's', 'V'): case K(')', 's', 'P'): case K(')', 0, '@'):
      case K(')', 0, 'X'):
      // Print direction, page side, text path, flushing, font and macro
      // management, raster and pattern settings: nothing of them shows in
      // the text.
      case K('&', 'a', 'P'): case K('&', 'a', 'G'): case K('&', 'c', 'T'): case K('&', 'r', 'F'):
      case K('&', 'f', 'X'): case K('&', 'f', 'Y'): case K('&', 't', 'P'): case K('*', 'c', 'D'):
      case K('*', 'c', 'E'): case K('*', 'c', 'F'): case K('*', 'c', 'G'): case K('*', 'c', 'Q'):
      case K('*', 'c', 'A'): case K('*', 'c', 'B'): case K('*', 'c', 'H'): case K('*', 'c', 'V'):
      case K('*', 'c', 'P'): case K('*', 'c', 'R'): case K('*', 'c', 'K'): case K('*', 'c', 'L'):
      case K('*', 'c', 'T'): case K('*', 'c', 'X'): case K('*', 'c', 'Y'): case K('*', 't', 'R'):
      case K('*', 'r', 'A'): case K('*', 'r', 'B'): case K('*', 'r', 'C'): case K('*', 'r', 'F'):
      case K('*', 'r', 'S'): case K('*', 'r', 'T'): case K('*', 'r', 'U'): case K('*', 'b', 'M'):
      case K('*', 'b', 'Y'): case K('*', 'v', 'N'): case K('*', 'v', 'O'): case K('*', 'v', 'T'):
      case K('*', 'v', 'S'): case K('*', 'l', 'O'): case K('*', 'l', 'R'): case K('*', 'p', 'R'):
        break;
      default:
        known = false;
        break;
    }
  }
  if (!known) {
    // Named with its values as far as the sequence went.
    unknown_.Note(std::string{static_cast<char>(family_), static_cast<char>(group_), static_cast<char>(command)},
                  seq_);
  }
}

void PclInterpreter::Control(unsigned char c) {
  switch (c) {
    case 8:  // BS
      x_ = std::max(leftMargin_, x_ - hmi_);
      break;
    case 9: {  // HT: the next stop of every 8 columns from the left margin
      const int stop = kTabColumns * hmi_;
      x_ = std::min(leftMargin_ + ((x_ - leftMargin_) / stop + 1) * stop, rightMargin_);
      break;
    }
    case 10:  // LF: the column stays, unless the line termination says so
      if ((lineTermination_ & 2) != 0) CarriageReturn();
      LineFeed(vmi_);
      break;
    case 12:  // FF
      if ((lineTermination_ & 2) != 0) CarriageReturn();
      EndPage();
      break;
    case 13:  // CR
      CarriageReturn();
      if ((lineTermination_ & 1) != 0) LineFeed(vmi_);
      break;
    default:  // SO and SI (the secondary font) and the rest print nothing
      break;
  }
}

void PclInterpreter::CarriageReturn() { x_ = leftMargin_; }

int PclInterpreter::PageBottom() const {
  return perforationSkip_ ? std::min(topMargin_ + textLength_, pageLength_) : pageLength_;
}

void PclInterpreter::LineFeed(int dots) {
  y_ += dots;
  // A line that would not fit whole goes onto the next page.
  if (y_ + std::max(vmi_, 1) > PageBottom()) {
    const int x = x_;
    EndPage();
    x_ = x;
  }
}

void PclInterpreter::EndPage() {
  done_.push_back(std::move(page_));
  page_ = PrintedPage{};
  x_ = leftMargin_;
  y_ = topMargin_;
}

void PclInterpreter::Print(unsigned char c) {
  const char32_t glyph = PclGlyph(c, symbols_);
  if (Inked(glyph) || (glyph == 0 && c > 0x20 && c != 0x7F)) ++counts_.textBytes;
  if (glyph == 0) return;
  if (x_ + hmi_ > rightMargin_) {
    if (!wrap_) return;  // past the right margin: not printed
    CarriageReturn();
    LineFeed(vmi_);
    if (x_ + hmi_ > rightMargin_) return;
  }
  // Only what lies on the page is printed.
  if (y_ < pageLength_ && y_ + vmi_ <= pageLength_) {
    if (Inked(glyph)) ++counts_.glyphs;
    PutGlyph(page_, x_, y_, hmi_, TextStyle{bold_, italic_, underline_}, glyph);
  }
  x_ += hmi_;
}

}  // namespace qz::platform
