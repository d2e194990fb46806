#include "platform/term/renderer.h"

#include <algorithm>

namespace qz::platform {
namespace {

// PC colour bits are blue 1, green 2, red 4; SGR's are red 1, green 2, blue 4.
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

std::string AttrSgr(unsigned char attr, bool mono) {
  std::string s = "\x1B[0";  // SGR: reset, then the attribute's parts
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  if (mono) {
    // The monochrome card: 0x70 (background 7, foreground 0) is reverse,
    // and so is dark text on any other background (a colour set-up shown
    // in mode 7, whose bars would else vanish); foreground 1 on black is
    // underlined and, as it marks the selected item of a menu, reverse
    // too, which a terminal shows far more plainly than a thin line;
    // intensity is bold; foreground and background 0 show nothing.
    if (attr & 0x08) s += ";1";
    if (bg != 0 && (fg & 7) == 0) {
      s += ";7";
    } else if (bg == 0 && (fg & 7) == 1) {
      s += ";4;7";
    } else if (bg == 0 && (fg & 7) == 0) {
      s += ";8";
    }
  } else {
    s += ";";
    AppendNumber(s, (fg < 8 ? 30 : 90) + AnsiColour(fg & 7));
    s += ";";
    AppendNumber(s, 40 + AnsiColour(bg));
  }
  if (attr & 0x80) s += ";5";
  s += "m";
  return s;
}

Renderer::Renderer(const TerminalTraits& traits, int rows, int cols) : traits_(traits), rows_(rows), cols_(cols) {}

std::string TooSmallLine(int rows, int cols) {
  return "Terminal zu klein: mindestens " + std::to_string(kScreenCols) + " x " + std::to_string(kScreenRows) +
         " Zeichen n\u00f6tig (jetzt " + std::to_string(cols) + " x " + std::to_string(rows) + ")";
}

void Renderer::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  Invalidate();
}

void Renderer::MoveTo(std::string& out, int row, int col) {
  if (cursorKnown_ && row == curRow_ && col == curCol_) return;
  if (cursorKnown_ && row == curRow_ && col > curCol_) {
    out += "\x1B[";  // CUF: forward on the same row
    if (col - curCol_ > 1) AppendNumber(out, col - curCol_);
    out += 'C';
  } else {
    out += "\x1B[";  // CUP: row;column
    if (row > 0 || col > 0) AppendNumber(out, row + 1);
    if (col > 0) {
      out += ';';
      AppendNumber(out, col + 1);
    }
    out += 'H';
  }
  cursorKnown_ = true;
  curRow_ = row;
  curCol_ = col;
}

void Renderer::SetAttr(std::string& out, unsigned char attr, bool mono) {
  if (lastAttr_ == attr) return;
  out += AttrSgr(attr, mono);
  lastAttr_ = attr;
}

void Renderer::ApplyScroll(std::string& out, const ScrollOp& op) {
  const int height = op.bottom - op.top + 1;
  const int n = std::min(std::abs(op.lines), height);
  if (op.bottom >= rows_ || height < 2 || n == 0) return;  // left to the comparison
  out += "\x1B[";  // DECSTBM: the region's margins
  AppendNumber(out, op.top + 1);
  out += ';';
  AppendNumber(out, op.bottom + 1);
  out += 'r';
  cursorKnown_ = false;
  MoveTo(out, op.top, 0);
  out += "\x1B[";  // DL (up) or IL (down) at the region's top row
  if (n > 1) AppendNumber(out, n);
  out += op.lines > 0 ? 'M' : 'L';
  out += "\x1B[r";  // DECSTBM: margins back to the whole screen
  cursorKnown_ = false;
  auto row = [&](int r) { return shadow_.begin() + r * kScreenCols; };
  if (op.lines > 0) {
    std::copy(row(op.top + n), row(op.bottom + 1), row(op.top));
    std::fill(row(op.bottom + 1 - n), row(op.bottom + 1), kUnknown);
  } else {
    std::copy_backward(row(op.top), row(op.bottom + 1 - n), row(op.bottom + 1));
    std::fill(row(op.top), row(op.top + n), kUnknown);
  }
}

bool Renderer::SidesUniform(const ScrollOp& op) const {
  if (op.left == 0 && op.right == kScreenCols - 1) return true;
  if (op.bottom >= kScreenRows) return false;
  const auto cell = [&](int r, int c) { return shadow_[static_cast<std::size_t>(r * kScreenCols + c)]; };
  for (int r = op.top + 1; r <= op.bottom; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      if (c >= op.left && c <= op.right) continue;
      if (cell(r, c) != cell(op.top, c)) return false;
    }
  }
  return true;
}

bool LastRowBlank(const Console& con) {
  for (int c = 1; c <= kScreenCols; ++c) {
    const unsigned char ch = con.CharAt(c, kScreenRows);
    if (ch != 0x00 && ch != ' ' && ch != 0xFF) return false;
  }
  return true;
}

std::string Renderer::Flush(Console& con) {
  std::string out;
  const std::vector<ScrollOp> scrolls = con.TakeScrolls();
  if (con.Mode() != mode_) {
    mode_ = con.Mode();
    valid_ = false;
  }
  // One row short is enough while the last row shows nothing: the
  // programs' own screens end above it.
  const bool fits = cols_ >= kScreenCols && (rows_ >= kScreenRows || (rows_ == kScreenRows - 1 && LastRowBlank(con)));
  if (!fits) {
    // Nothing of the screen: once the terminal is large enough it is drawn whole.
    valid_ = false;
    if (smallShown_) return out;
    smallShown_ = true;
    LeaveLineDrawing(out);
    // SGR reset, home, erase the display, the line (cut at the right edge), cursor hidden.
    return out + "\x1B[0m\x1B[H\x1B[2J" + traits_.charset.FromUtf8(TooSmallLine(rows_, cols_)) +
           "\x1B[?25l";
  }
  smallShown_ = false;
  const bool mono = mode_ == 7;
  if (!valid_) {
    LeaveLineDrawing(out);
    out += "\x1B[0m\x1B[H\x1B[2J";  // SGR reset, home, erase the whole display
    shadow_.fill(kUnknown);
    lastAttr_ = -1;
    cursorKnown_ = true;
    curRow_ = curCol_ = 0;
    cursorShown_ = cursorBlock_ = -1;
    valid_ = true;
  } else {
    // A narrower window whose sides differ from row to row is left to the
    // comparison: scrolling whole rows would cost more than it saves.
    for (const ScrollOp& op : scrolls) {
      if (SidesUniform(op)) ApplyScroll(out, op);
    }
  }
  const auto& mem = con.Memory();
  const int rows = std::min(rows_, kScreenRows);
  const int cols = std::min(cols_, kScreenCols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * kScreenCols + c);
      unsigned char ch = mem[2 * i];
      const unsigned char attr = mem[2 * i + 1];
      const std::uint32_t cell = ch | (attr << 8);
      if (shadow_[i] == cell) continue;
      shadow_[i] = cell;
      if (mono && (attr & 0x77) == 0) ch = ' ';
      MoveTo(out, r, c);
      SetAttr(out, attr, mono);
      traits_.charset.Append(out, ch, inLines_);
      if (++curCol_ >= cols_) cursorKnown_ = false;  // at the right edge the position is the terminal's
    }
  }
  const bool shown = con.CursorVisible() && con.CursorRow() < rows && con.CursorCol() < cols;
  if (!shown) {
    if (cursorShown_ != 0) out += "\x1B[?25l";  // DECTCEM: hide the cursor
    cursorShown_ = 0;
  } else {
    MoveTo(out, con.CursorRow(), con.CursorCol());
    const int block = con.CursorBlock() ? 1 : 0;
    if (traits_.screen == ScreenKind::kVt && cursorBlock_ != block) {
      out += block ? "\x1B[1 q" : "\x1B[3 q";  // DECSCUSR: blinking block / underline
    } else if (traits_.screen == ScreenKind::kLinuxConsole && cursorBlock_ != block) {
      out += block ? "\x1B[?8c" : "\x1B[?2c";  // Linux console cursor size: full block / underline
    }
    cursorBlock_ = block;
    if (cursorShown_ != 1) out += "\x1B[?25h";  // DECTCEM: show the cursor
    cursorShown_ = 1;
  }
  return out;
}

std::string FinalLines(const Console& con, const TerminalCharset& charset) {
  std::string out;
  for (int r = 1; r <= con.CursorRow() + 1; ++r) {
    std::string line;
    for (int c = 1; c <= kScreenCols; ++c) line += static_cast<char>(con.CharAt(c, r));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (r == con.CursorRow() + 1 && line.empty()) break;
    out += charset.Text(line);
    out += "\r\n";
  }
  return out;
}

void Renderer::LeaveLineDrawing(std::string& out) {
  if (inLines_) out += traits_.charset.LeaveLineDrawing();
  inLines_ = false;
}

}  // namespace qz::platform
