/*
 * Turns a stream of terminal output into a grid of cells, a cursor and a current pen that tests
 * can query. Feed cuts the bytes into CSI sequences, control characters and glyphs; Csi acts on
 * the parsed parameters and passes colours and attributes on to Sgr, while glyphs land in the grid
 * through Put. Rows and columns are zero-based inside, and the cells lie row after row in one
 * vector. No parser state survives a Feed call, so a sequence or a UTF-8 glyph must arrive whole
 * within one call.
 */
#include "vt_screen.h"

#include <algorithm>

namespace qz::test {

VtScreen::VtScreen(int rows, int cols, bool cursorShapes)
    : rows_(rows), cols_(cols), cursorShapes_(cursorShapes), cells_(static_cast<std::size_t>(rows * cols)),
      bottom_(rows - 1) {}

std::string VtScreen::RowText(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) s += At(row, c).glyph;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void VtScreen::Put(const std::string& glyph) {
  if (row_ < rows_ && col_ < cols_) {
    VtCell c = pen_;
    c.glyph = glyph;
    cells_[static_cast<std::size_t>(row_ * cols_ + col_)] = c;
  }
  if (col_ < cols_ - 1) ++col_;  // no automatic wrap: the last column holds the cursor
}

void VtScreen::ShiftLines(int from, int n, bool up) {
  // With the cursor outside the margins, insert and delete line do nothing. A line feed passes
  // top_ itself, so it always gets past this check.
  if (from < top_ || from > bottom_) return;
  VtCell blank;
  blank.bg = pen_.bg;  // erased cells take the current background
  for (int k = 0; k < n; ++k) {
    if (up) {
      // Rows are copied from the top down, so each is read before it is overwritten; the downward
      // shift runs from the bottom up for the same reason.
      for (int r = from; r < bottom_; ++r)
        std::copy_n(&cells_[static_cast<std::size_t>((r + 1) * cols_)], cols_, &cells_[static_cast<std::size_t>(r * cols_)]);
      std::fill_n(&cells_[static_cast<std::size_t>(bottom_ * cols_)], cols_, blank);
    } else {
      for (int r = bottom_; r > from; --r)
        std::copy_n(&cells_[static_cast<std::size_t>((r - 1) * cols_)], cols_, &cells_[static_cast<std::size_t>(r * cols_)]);
      std::fill_n(&cells_[static_cast<std::size_t>(from * cols_)], cols_, blank);
    }
  }
}

void VtScreen::Sgr(const std::vector<int>& params) {
  // A bare ESC[m carries no parameter and means reset, the same as ESC[0m.
  std::vector<int> p = params.empty() ? std::vector<int>{0} : params;
  for (int v : p) {
    if (v == 0) {
      pen_ = VtCell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 4) {
      pen_.underline = true;
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 8) {
      pen_.conceal = true;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      pen_.fg = v - 90 + 8;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = v - 40;
    } else {
      unknown_.push_back("SGR " + std::to_string(v));
    }
  }
}

void VtScreen::Csi(char priv, const std::vector<int>& params, char inter, char final) {
  // A missing parameter and an explicit 0 both take the default, so ESC[H and ESC[0;0H both go to
  // the top left.
  auto P = [&](std::size_t i, int def) { return i < params.size() && params[i] != 0 ? params[i] : def; };
  if (priv == '?' && (final == 'h' || final == 'l')) {
    for (int v : params) {
      if (v == 25) cursorVisible_ = final == 'h';
      if (v == 1049) alt_ = final == 'h';
    }
    return;
  }
  if (priv == '?' && final == 'c' && !cursorShapes_) {
    linuxCursor_ = P(0, 0);
    return;
  }
  if (inter == ' ' && final == 'q') {
    if (cursorShapes_) {
      cursorStyle_ = P(0, 0);
    } else {
      Put("q");
    }
    return;
  }
  switch (final) {
    case 'H':
      // Converts from one-based to zero-based and clamps to the screen: row 99 of 25 becomes 24.
      row_ = std::min(P(0, 1), rows_) - 1;
      col_ = std::min(P(1, 1), cols_) - 1;
      return;
    case 'C': col_ = std::min(col_ + P(0, 1), cols_ - 1); return;
    case 'r':
      // Margins are kept zero-based and inclusive: 2;24 gives rows 1 to 23. Setting them also
      // sends the cursor home.
      top_ = P(0, 1) - 1;
      bottom_ = P(1, rows_) - 1;
      row_ = col_ = 0;
      return;
    case 'M': ShiftLines(row_, P(0, 1), true); return;
    case 'L': ShiftLines(row_, P(0, 1), false); return;
    case 'J':
      if (P(0, 0) == 2) {
        VtCell blank;
        blank.bg = pen_.bg;
        std::fill(cells_.begin(), cells_.end(), blank);
        return;
      }
      break;
    case 'm': Sgr(params); return;
    default: break;
  }
  unknown_.push_back(std::string("CSI ") + priv + inter + final);
}

void VtScreen::Feed(std::string_view b) {
  for (std::size_t i = 0; i < b.size();) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B && i + 1 < b.size() && b[i + 1] == '[') {
      std::size_t j = i + 2;
      char priv = 0, inter = 0;
      if (j < b.size() && (b[j] == '?' || b[j] == '>')) priv = b[j++];
      std::vector<int> params;
      int cur = 0;
      bool any = false;
      for (; j < b.size(); ++j) {
        const char d = b[j];
        if (d >= '0' && d <= '9') {
          cur = cur * 10 + (d - '0');
          any = true;
        } else if (d == ';') {
          params.push_back(cur);
          cur = 0;
          any = true;
        } else if (d >= 0x20 && d <= 0x2F) {
          inter = d;
        } else {
          break;
        }
      }
      // Pushes the last number, which no semicolon follows. ESC[5;H yields 5 and 0, while ESC[H
      // yields an empty list.
      if (any) params.push_back(cur);
      if (j >= b.size()) {
        unknown_.push_back("cut-off CSI");
        return;
      }
      Csi(priv, params, inter, b[j]);
      i = j + 1;
    } else if (c == 0x1B) {
      unknown_.push_back("ESC");
      ++i;
    } else if (c == '\a') {
      ++i;
    } else if (c == '\r') {
      col_ = 0;
      ++i;
    } else if (c == '\n') {
      // Only a line feed on the bottom margin scrolls. Below the margin the cursor moves down
      // until the last row and then stays there.
      if (row_ == bottom_) {
        ShiftLines(top_, 1, true);
      } else if (row_ < rows_ - 1) {
        ++row_;
      }
      ++i;
    } else if (c < 0x20) {
      unknown_.push_back("control " + std::to_string(c));
      ++i;
    } else {
      // The lead byte tells the length of the glyph: 0xE2 is below 0xF0, so three bytes go into
      // one cell.
      std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      Put(std::string(b.substr(i, n)));
      i += n;
    }
  }
}

}  // namespace qz::test
