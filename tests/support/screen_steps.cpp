/*
 * Builds expected screens, compares them with video memory, and feeds keys to a program while
 * recording what it shows. Screens are flat arrays of character and attribute pairs addressed by
 * 1-based column and row. KeySteps works from inside the device's wait callback, so the program
 * under test drives it.
 */
#include "screen_steps.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qz::test {

namespace pf = qz::platform;

namespace {

// Two bytes a cell: (1, 1) is 0 and (80, 25) is (24 * 80 + 79) * 2 = 3998.
std::size_t Offset(int col, int row) { return static_cast<std::size_t>(((row - 1) * pf::kScreenCols + col - 1) * 2); }

bool OnScreen(int col, int row) { return col >= 1 && col <= pf::kScreenCols && row >= 1 && row <= pf::kScreenRows; }

std::string Cell(unsigned char ch, unsigned char attr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X/%02X", ch, attr);
  return buf;
}

}  // namespace

Cells ScreenCells() { return pf::Con().Memory(); }

CellScreen::CellScreen() {
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = pf::kBlankAttr;
  }
}

void CellScreen::Put(int col, int row, unsigned char ch, unsigned char attr) {
  // Cells off the screen are dropped, so Text is cut at the right edge and does not wrap.
  if (!OnScreen(col, row)) return;
  cells_[Offset(col, row)] = ch;
  cells_[Offset(col, row) + 1] = attr;
}

void CellScreen::Text(int col, int row, std::string_view cp437, unsigned char attr) {
  for (char c : cp437) Put(col++, row, static_cast<unsigned char>(c), attr);
}

void CellScreen::Fill(int col1, int row1, int col2, int row2, unsigned char ch, unsigned char attr) {
  for (int r = row1; r <= row2; ++r) {
    for (int c = col1; c <= col2; ++c) Put(c, r, ch, attr);
  }
}

std::string CellDiff(const Cells& got, const Cells& want) {
  std::string report;
  int differing = 0;
  for (int row = 1; row <= pf::kScreenRows; ++row) {
    for (int col = 1; col <= pf::kScreenCols; ++col) {
      const std::size_t o = Offset(col, row);
      if (got[o] == want[o] && got[o + 1] == want[o + 1]) continue;
      // At most 12 cells are listed, but the count goes on, so the last line gives the full
      // number.
      if (++differing <= 12) {
        report += std::to_string(col) + "," + std::to_string(row) + ": got " + Cell(got[o], got[o + 1]) + " want " +
                  Cell(want[o], want[o + 1]) + "\n";
      }
    }
  }
  if (differing > 0) report += std::to_string(differing) + " cells differ (character/attribute in hex)\n";
  return report;
}

KeySteps::KeySteps(pf::MemoryDevice& dev, std::vector<std::string> steps) : dev_(dev), steps_(std::move(steps)) {
  // The screen is stored before the next step is typed, which keeps screens[i] as the state before
  // step i. The callback holds `this`, so the object must not move, and the destructor has to
  // clear it.
  dev_.onWait = [this] {
    screens.push_back(pf::Con().Memory());
    if (next_ < steps_.size()) {
      dev_.Type(steps_[next_++]);
      return;
    }
    overrun = true;
    // Enter comes first, then Esc, in turn. A program that ignores both would wait forever, so it
    // is aborted after 1000 tries.
    if (++overruns_ > 1000) {
      std::fputs("KeySteps: the program never ended after its last key\n", stderr);
      std::abort();
    }
    dev_.Type(overruns_ % 2 ? "\r" : "\x1B");
  };
}

KeySteps::~KeySteps() { dev_.onWait = nullptr; }

}  // namespace qz::test
