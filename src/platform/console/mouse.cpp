/*
 * Turns mouse reports into what a polling program reads: movement summed in mickeys until Motion
 * collects and clears it, and button changes queued until Buttons applies them. The queue keeps a
 * press and release that arrive between two polls from cancelling out. A wheel step counts as one
 * row of vertical movement.
 */
#include "platform/console/mouse.h"

namespace qz::platform {
namespace {

int BitIndex(int button) { return button == kMouseLeft ? 0 : button == kMouseRight ? 1 : 2; }

}  // namespace

void MouseDriver::Reset() { *this = MouseDriver(); }

void MouseDriver::Move(int col, int row) {
  if (col == 0) return;  // a report without a position
  // Column 0 means no earlier position, so the first report only sets the base.
  if (lastCol_ != 0) {
    dx_ += (col - lastCol_) * kMickeysPerCol;
    dy_ += (row - lastRow_) * kMickeysPerRow;
  }
  lastCol_ = col;
  lastRow_ = row;
}

void MouseDriver::Report(const MouseReport& r) {
  switch (r.kind) {
    case MouseReport::kWheelUp: dy_ -= kMickeysPerRow; return;
    case MouseReport::kWheelDown: dy_ += kMickeysPerRow; return;
    case MouseReport::kMotion: Move(r.col, r.row); return;
    case MouseReport::kPress:
    case MouseReport::kRelease:
      Move(r.col, r.row);
      if (r.button == 0) {
        // A release that does not say which button: all of them.
        for (int b : {kMouseLeft, kMouseRight, kMouseMiddle}) pending_.push_back({false, b});
      } else {
        pending_.push_back({r.kind == MouseReport::kPress, r.button});
      }
      return;
  }
}

int MouseDriver::Buttons() {
  while (!pending_.empty()) {
    const Change c = pending_.front();
    const int i = BitIndex(c.button);
    if (c.press) {
      if (!(buttons_ & c.button)) seen_[i] = 0;
      buttons_ |= c.button;
    } else if (buttons_ & c.button) {
      // Stopping here also holds back later changes, which keeps their order. With a limit of 2, a
      // press and release queued together read as down, down, up.
      if (seen_[i] < kReadingsPerClick) break;  // not seen long enough yet
      buttons_ &= ~c.button;
    }
    pending_.pop_front();
  }
  for (int b : {kMouseLeft, kMouseRight, kMouseMiddle}) {
    if (buttons_ & b) ++seen_[BitIndex(b)];
  }
  return buttons_;
}

void MouseDriver::Motion(int& dx, int& dy) {
  dx = dx_;
  dy = dy_;
  dx_ = dy_ = 0;
}

}  // namespace qz::platform
