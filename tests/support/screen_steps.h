// Screens of a unit that reads keys, compared after each key: the next
// step's terminal bytes typed only when the program waits for a key (its
// screen then complete), the screen of every wait kept; and expected
// screens built cell by cell (character and attribute).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/memory_device.h"

namespace qz::test {

using Cells = std::array<unsigned char, platform::kVideoBytes>;

// The console's video memory now.
Cells ScreenCells();

// An expected screen: starts as a given screen (or all blank, 0x07) and
// is drawn on at 1-based screen positions with code page 437 characters.
class CellScreen {
 public:
  CellScreen();
  explicit CellScreen(const Cells& from) : cells_(from) {}
  void Put(int col, int row, unsigned char ch, unsigned char attr);
  void Text(int col, int row, std::string_view cp437, unsigned char attr);
  void Fill(int col1, int row1, int col2, int row2, unsigned char ch, unsigned char attr);
  const Cells& cells() const { return cells_; }

 private:
  Cells cells_;
};

// Empty when both screens are equal; otherwise the first differing cells,
// each as "col,row: got 'c' 1F want 'c' 70", and how many differ.
std::string CellDiff(const Cells& got, const Cells& want);

// Types one step's terminal bytes each time the program waits for a key
// on the memory console, keeping the screen of every wait: screens[i] is
// the screen before step i, the last the one the program waited with
// after the last step. While it lives it is the device's onWait.
class KeySteps {
 public:
  KeySteps(platform::MemoryDevice& dev, std::vector<std::string> steps);
  ~KeySteps();
  KeySteps(const KeySteps&) = delete;
  KeySteps& operator=(const KeySteps&) = delete;

  std::vector<Cells> screens;
  // Set when the program waited again after the last step; it is then
  // given Enter and Esc in turn so that the test ends (and fails).
  bool overrun = false;

 private:
  platform::MemoryDevice& dev_;
  std::vector<std::string> steps_;
  std::size_t next_ = 0;
  int overruns_ = 0;
};

}  // namespace qz::test
