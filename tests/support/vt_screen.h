// A small terminal model for tests: interprets the control sequences the
// console's renderer sends (cursor moves, margins, insert and delete
// line, erase, SGR, cursor mode, CR and LF) so that a test can check what a terminal
// would show after them, cell by cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::test {

struct VtCell {
  std::string glyph = " ";  // UTF-8
  int fg = 7;               // SGR colour number 0-15 (8-15 bright)
  int bg = 0;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool conceal = false;
};

class VtScreen {
 public:
  // Without `cursorShapes` it is the Linux console, which ends DECSCUSR
  // at its space and prints the final letter.
  VtScreen(int rows, int cols, bool cursorShapes = true);
  void Feed(std::string_view bytes);

  const VtCell& At(int row, int col) const { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
  std::string RowText(int row) const;  // its glyphs, trailing blanks removed
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  bool CursorVisible() const { return cursorVisible_; }
  int CursorStyle() const { return cursorStyle_; }  // DECSCUSR number
  int LinuxCursorSize() const { return linuxCursor_; }  // the Linux console's CSI ? n c
  bool AltScreen() const { return alt_; }
  // Sequences it did not know (the test fails on them).
  const std::vector<std::string>& Unknown() const { return unknown_; }

 private:
  void Csi(char priv, const std::vector<int>& params, char inter, char final);
  void Sgr(const std::vector<int>& params);
  void Put(const std::string& glyph);
  void ShiftLines(int from, int n, bool up);

  int rows_, cols_;
  bool cursorShapes_;
  std::vector<VtCell> cells_;
  VtCell pen_;
  int row_ = 0, col_ = 0;
  int top_ = 0, bottom_;
  bool cursorVisible_ = true;
  int cursorStyle_ = 0;
  int linuxCursor_ = 0;
  bool alt_ = false;
  std::vector<std::string> unknown_;
};

}  // namespace qz::test
