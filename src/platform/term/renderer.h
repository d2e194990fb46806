// The screen writer of the terminal back end: keeps a shadow of what the
// terminal shows and turns the console into the bytes that bring the
// terminal up to date: the console's scrolls as terminal scrolling (a
// narrower window's too, where the columns beside it are the same in each
// of its rows, as a frame's are), then only the cells that differ, with
// the last attribute and cursor position remembered.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/term/terminal_traits.h"

namespace qz::platform {

// SGR for a PC attribute: 16 colours (foreground 0-15, background 0-7,
// blink), or the monochrome adapter's bold, underline and reverse.
std::string AttrSgr(unsigned char attr, bool mono);

class Renderer {
 public:
  explicit Renderer(const TerminalTraits& traits, int rows = kScreenRows, int cols = kScreenCols);
  void Resize(int rows, int cols);
  // The terminal shows something else now: the next flush draws all.
  void Invalidate() {
    valid_ = false;
    smallShown_ = false;
  }
  // The bytes that make the terminal show the console; takes the
  // console's scroll log. A terminal smaller than the screen shows, in
  // place of a clipped screen, one line that says how large it must be,
  // and the whole screen again once it is large enough; one row short is
  // large enough while the last row is blank.
  std::string Flush(Console& con);

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
  void MoveTo(std::string& out, int row, int col);
  void SetAttr(std::string& out, unsigned char attr, bool mono);
  void ApplyScroll(std::string& out, const ScrollOp& op);
  // Whether the terminal's cells beside columns left..right are the same
  // in every row top..bottom, so that scrolling whole rows moves nothing
  // but the window's contents.
  bool SidesUniform(const ScrollOp& op) const;
  void LeaveLineDrawing(std::string& out);

  TerminalTraits traits_;
  int rows_;
  int cols_;
  bool valid_ = false;
  bool smallShown_ = false;  // the terminal shows the line of a small terminal
  std::array<std::uint32_t, kScreenRows * kScreenCols> shadow_{};
  int lastAttr_ = -1;
  bool cursorKnown_ = false;
  int curRow_ = 0;
  int curCol_ = 0;
  int cursorShown_ = -1;  // -1 unknown
  int cursorBlock_ = -1;
  unsigned char mode_ = 0;
  bool inLines_ = false;  // the terminal is in its line-drawing set
};

// Whether the screen's last row shows nothing: every character in it a
// blank (0x00, 0x20, 0xFF), whatever its colours. A terminal one row
// short shows the rows above it then.
bool LastRowBlank(const Console& con);

// The line a terminal of `rows` x `cols` smaller than the screen shows (UTF-8).
std::string TooSmallLine(int rows, int cols);

// The screen's rows 1 down to the cursor's row as plain lines (in the
// terminal's character set, trailing blanks removed, CR LF after each);
// the cursor's own row only when it holds text.
std::string FinalLines(const Console& con, const TerminalCharset& charset = TerminalCharset());

}  // namespace qz::platform
