// The emulated mouse driver: fed with the terminal's mouse reports, read
// as the PC's mouse driver is read (button state, movement counters).
#pragma once

#include <deque>

namespace qz::platform {

// Button bits as the driver reports them.
inline constexpr int kMouseLeft = 1;
inline constexpr int kMouseRight = 2;
inline constexpr int kMouseMiddle = 4;

// One decoded mouse report of the terminal, in cells (1-based).
struct MouseReport {
  enum Kind { kPress, kRelease, kMotion, kWheelUp, kWheelDown };
  Kind kind = kMotion;
  int button = 0;  // kMouseLeft/Right/Middle for press and release; 0 = all
  int col = 0;  // 0: no position (moves nothing)
  int row = 0;
};

class MouseDriver {
 public:
  // Movement counters per cell, as a PC mouse driver counts in text mode.
  static constexpr int kMickeysPerCol = 8;
  static constexpr int kMickeysPerRow = 16;

  void Report(const MouseReport& r);
  // Function 03h: buttons down now.
  int Buttons();
  // Function 0Bh: movement since the last call.
  void Motion(int& dx, int& dy);
  void Reset();
  // A button is down or a change waits to be read.
  bool Busy() const { return buttons_ != 0 || !pending_.empty(); }

 private:
  void Move(int col, int row);
  // A press is seen by at least two readings before its release counts,
  // so that a click sent as one burst (press and release together) still
  // reads as a held button across the driver's settle delay.
  static constexpr int kReadingsPerClick = 2;
  struct Change {
    bool press;
    int button;
  };
  std::deque<Change> pending_;
  int buttons_ = 0;
  int seen_[3] = {0, 0, 0};
  int dx_ = 0;
  int dy_ = 0;
  int lastCol_ = 0;  // 0: no position known yet
  int lastRow_ = 0;
};

}  // namespace qz::platform
