#include "platform/console/console.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/console/input_decoder.h"
#include "platform/console/scan_codes.h"
#include "platform/host/frame/host.h"
#include "platform/host/frame/program.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/user_text.h"

namespace qz::platform {
namespace {

// More scrolls than this between two flushes are not worth replaying:
// the renderer then compares the whole screen instead.
constexpr std::size_t kMaxScrollLog = 32;
// The longest wait of an empty keyboard poll (a program that polls for a
// key between its own work). A key ends the wait at once, so this only
// bounds how often such a program wakes; waits for a key block.
constexpr std::chrono::milliseconds kMaxIdleWait{32};
// How old output not yet shown may grow before output alone (without a
// flush) brings the screen up to date.
constexpr std::chrono::milliseconds kOutputRefresh{40};

std::unique_ptr<Machine>& Slot() {
  static std::unique_ptr<Machine> m;
  return m;
}

ConsoleOpener gOpener = nullptr;
// Read inside the signal handler of the break key.
std::atomic<BreakHandler> gBreak{nullptr};

// The run-time error report on the full screen: the last line of the
// screen, which stays on the terminal when the program ends; standard
// error gets it too unless that is the same terminal.
bool ReportOnConsole(std::string_view report) {
  if (!MachineStarted()) return true;
  ConsoleWriteLine("");
  ConsoleWriteLine(report);
  MachineShutdown();
  return !::isatty(STDERR_FILENO);
}

void Start(std::unique_ptr<Machine> m) {
  Slot() = std::move(m);
  SetRunErrorHook(ReportOnConsole);
  SetFullScreenHooks({MachineStarted, MachineShutdown});
}

// Normal cursor shapes of the BIOS after a mode set.
void DefaultShape(unsigned char mode, unsigned char& start, unsigned char& end) {
  if (mode == 7) {
    start = 11;
    end = 12;
  } else {
    start = 6;
    end = 7;
  }
}

// Every flush: the device shows the console, and output from here on is
// new. BEL bytes written since the last flush ring the bell once: a text
// full of them neither stalls nor rings for minutes.
void Show(Machine& m) {
  m.device->Present(m.console);
  if (m.console.TakeBells() > 0) m.device->Bell();
  m.unshownSince.reset();
}

}  // namespace

// --- Console ------------------------------------------------------------

Console::Console(const ConsoleStart& start) : adapter_(start.adapter), mode_(start.mode) {
  DefaultShape(mode_, shapeStart_, shapeEnd_);
  for (int r = 0; r < kScreenRows; ++r) FillRow(r, 0, kScreenCols - 1, kBlankAttr);
}

unsigned char Console::CharAt(int col, int row) const { return mem_[Offset(row - 1, col - 1)]; }
unsigned char Console::AttrAt(int col, int row) const { return mem_[Offset(row - 1, col - 1) + 1]; }

void Console::SetMode(unsigned char mode) {
  mode_ = mode;
  for (int r = 0; r < kScreenRows; ++r) FillRow(r, 0, kScreenCols - 1, kBlankAttr);
  curRow_ = curCol_ = 0;
  DefaultShape(mode_, shapeStart_, shapeEnd_);
  scrolls_.clear();
}

void Console::SetCursor(int row, int col) {
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  curRow_ = row;
  curCol_ = col;
}

void Console::SetCursorShape(unsigned char start, unsigned char end) {
  shapeStart_ = start;
  shapeEnd_ = end;
}

bool Console::CursorVisible() const { return shapeStart_ <= shapeEnd_ && !(shapeStart_ & 0x20); }

bool Console::CursorBlock() const {
  // A cell is 8 scan lines high in the colour modes, 14 in mode 7; a
  // shape of more than a quarter of it is a block.
  const int cell = mode_ == 7 ? 14 : 8;
  return (shapeEnd_ - shapeStart_ + 1) * 4 > cell;
}

void Console::FillRow(int row, int left, int right, unsigned char attr) {
  for (int c = left; c <= right; ++c) {
    mem_[Offset(row, c)] = ' ';
    mem_[Offset(row, c) + 1] = attr;
  }
}

void Console::SetWindow(const TextWindow& w) {
  if (w.left < 1 || w.top < 1 || w.right > kScreenCols || w.bottom > kScreenRows || w.left > w.right ||
      w.top > w.bottom)
    return;
  window_ = w;
  curRow_ = w.top - 1;
  curCol_ = w.left - 1;
}

void Console::GotoXY(int x, int y) {
  const int col = window_.left - 1 + x - 1;
  const int row = window_.top - 1 + y - 1;
  if (x < 1 || y < 1 || col > window_.right - 1 || row > window_.bottom - 1) return;
  curRow_ = row;
  curCol_ = col;
}

void Console::ScrollWindow(int first, int last, int n) {
  const int left = window_.left - 1;
  const int right = window_.right - 1;
  const auto width = static_cast<std::size_t>((right - left + 1) * 2);
  if (n > 0) {
    for (int r = first; r <= last; ++r) {
      if (r + n <= last) {
        std::copy_n(&mem_[Offset(r + n, left)], width, &mem_[Offset(r, left)]);
      } else {
        FillRow(r, left, right, attr_);
      }
    }
  } else {
    for (int r = last; r >= first; --r) {
      if (r + n >= first) {
        std::copy_n(&mem_[Offset(r + n, left)], width, &mem_[Offset(r, left)]);
      } else {
        FillRow(r, left, right, attr_);
      }
    }
  }
  if (scrolls_.size() < kMaxScrollLog && !scrollsOverflowed_) {
    scrolls_.push_back({first, last, n, left, right});
  } else {
    scrollsOverflowed_ = true;
  }
}

void Console::NewLine() {
  if (curRow_ < window_.bottom - 1) {
    ++curRow_;
  } else {
    ScrollWindow(window_.top - 1, window_.bottom - 1, 1);
  }
}

void Console::Put(unsigned char c) {
  mem_[Offset(curRow_, curCol_)] = c;
  mem_[Offset(curRow_, curCol_) + 1] = attr_;
  if (++curCol_ > window_.right - 1) {
    curCol_ = window_.left - 1;
    NewLine();
  }
}

void Console::Write(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\a': ++bells_; break;
      case '\b':
        if (curCol_ > window_.left - 1) --curCol_;
        break;
      case '\n': NewLine(); break;
      case '\r': curCol_ = window_.left - 1; break;
      default: Put(c);
    }
  }
}

void Console::WriteGlyphs(std::string_view text) {
  for (char ch : text) Put(static_cast<unsigned char>(ch));
}

void Console::ClearWindow() {
  for (int r = window_.top - 1; r <= window_.bottom - 1; ++r) FillRow(r, window_.left - 1, window_.right - 1, attr_);
  curRow_ = window_.top - 1;
  curCol_ = window_.left - 1;
  if (window_ == TextWindow{}) {
    // The whole screen is new: nothing earlier is worth replaying.
    scrolls_.clear();
    scrollsOverflowed_ = false;
  }
}

void Console::ClearEol() { FillRow(curRow_, curCol_, window_.right - 1, attr_); }

void Console::InsertLine() { ScrollWindow(curRow_, window_.bottom - 1, -1); }

void Console::DeleteLine() { ScrollWindow(curRow_, window_.bottom - 1, 1); }

std::vector<ScrollOp> Console::TakeScrolls() {
  std::vector<ScrollOp> out;
  if (!scrollsOverflowed_) out.swap(scrolls_);
  scrolls_.clear();
  scrollsOverflowed_ = false;
  return out;
}

int Console::TakeBells() {
  const int n = bells_;
  bells_ = 0;
  return n;
}

// --- The machine --------------------------------------------------------

void DeliverInput(Machine& m, const InputEvent& e) {
  if (e.kind == InputEvent::kMouse) {
    MouseReport r = e.mouse;
    if (TheHost().settings.mouse == MouseSetting::kButtons) {
      // Buttons and wheel only: where the pointer is never moves anything,
      // also from a terminal that reports motion unasked.
      if (r.kind == MouseReport::kMotion) return;
      r.col = r.row = 0;
    }
    m.mouse.Report(r);
    return;
  }
  // The BIOS toggles the Insert state as the key goes into its buffer.
  if (e.ch == 0 && e.sc == kScanIns) m.keyboard.shiftFlags ^= kShiftInsert;
  m.keyboard.Push(e.ch, e.sc);
}

bool MachineStarted() { return static_cast<bool>(Slot()); }

void SetConsoleOpener(ConsoleOpener opener) { gOpener = opener; }

std::unique_ptr<Machine> NewMachine(const ConsoleStart& start) {
  auto m = std::make_unique<Machine>();
  m->console = Console(start);
  if (TheHost().settings.numLock) m->keyboard.shiftFlags |= kShiftNumLock;
  return m;
}

void InstallMachine(std::unique_ptr<Machine> m) {
  MachineShutdown();
  BreakRemove();
  Start(std::move(m));
}

Machine& TheMachine() {
  if (!Slot()) {
    ConsoleStart start;
    auto m = NewMachine(start);
    if (gOpener) m->device = gOpener(*m, start);
    if (!m->device) {
      (void)WriteUserText(stderr,
                          Cp437ToUtf8("Kein Terminal: dieses Programm braucht ein Terminal f\x81r den Bildschirm.") + "\n");
      ProgramExit(1);
    }
    m->console = Console(start);
    Start(std::move(m));
  }
  return *Slot();
}

void MachineShutdown() {
  auto& slot = Slot();
  if (!slot) return;
  slot->device.reset();  // the terminal restores itself as it goes
  slot.reset();
}

void ConsoleFlush() { Show(TheMachine()); }

namespace {

// Output goes on without a flush: it is shown once it is that old.
void Written(Machine& m) {
  const auto now = m.device->Now();
  if (!m.unshownSince) {
    m.unshownSince = now;
  } else if (now - *m.unshownSince >= kOutputRefresh) {
    Show(m);
  }
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  Machine& m = TheMachine();
  m.console.Write(text);
  Written(m);
}

void ConsoleWriteGlyphs(std::string_view text) {
  Machine& m = TheMachine();
  m.console.WriteGlyphs(text);
  Written(m);
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWriteGlyphs(text);
  ConsoleWrite("\r\n");
}

bool BiosKeyAvailable() {
  Machine& m = TheMachine();
  if (!m.keyboard.Empty()) return true;
  Show(m);
  const auto wait = m.idlePolls == 0 ? std::chrono::milliseconds(0)
                                     : std::min(kMaxIdleWait, std::chrono::milliseconds(1 << std::min(m.idlePolls - 1, 6)));
  m.device->Pump(wait);
  if (!m.keyboard.Empty()) {
    m.idlePolls = 0;
    return true;
  }
  ++m.idlePolls;
  return false;
}

bool BiosReadKey(unsigned char& ch, unsigned char& sc) {
  BiosKey k{};
  if (!TheMachine().keyboard.Pop(k)) return false;
  TheMachine().idlePolls = 0;
  ch = k.ch;
  sc = k.sc;
  return true;
}

bool BiosWaitKey(unsigned char& ch, unsigned char& sc) {
  while (TheMachine().keyboard.Empty()) {
    if (!BiosAwaitInput()) return false;
  }
  return BiosReadKey(ch, sc);
}

bool BiosAwaitInput() {
  Machine& m = TheMachine();
  if (!m.keyboard.Empty()) return true;
  Show(m);
  const bool more = m.device->Pump(kWaitForever);
  // What woke the wait is taken by the next poll without a further wait.
  m.idlePolls = 0;
  return more || !m.keyboard.Empty();
}

unsigned char BiosShiftFlags() { return TheMachine().keyboard.shiftFlags; }

void BiosDropKeys() {
  Machine& m = TheMachine();
  m.device->DropInput();
  m.keyboard.Clear();
  m.idlePolls = 0;
}

bool MouseDriverReset(int& buttons) {
  Machine& m = TheMachine();
  m.mouse.Reset();
  // QZ_MOUSE=0: no mouse driver, as on a PC without one.
  buttons = TheHost().settings.mouse == MouseSetting::kNone ? 0 : 3;
  return buttons != 0;
}

int MouseDriverButtons() {
  Machine& m = TheMachine();
  // While a button is down, take what came since (a second button, the
  // release); otherwise the last keyboard poll brought the reports in.
  if (m.mouse.Busy()) m.device->Pump(std::chrono::milliseconds(0));
  return m.mouse.Buttons();
}

void MouseDriverMotion(int& dx, int& dy) {
  Machine& m = TheMachine();
  m.mouse.Motion(dx, dy);
}

unsigned char DisplayStatus() {
  static unsigned char status = 0;
  status ^= 1;
  return status;
}

void SoundOn(unsigned hz) { TheMachine().device->Tone(hz); }
void SoundOff() { TheMachine().device->ToneOff(); }
void DelayMs(unsigned ms) {
  Machine& m = TheMachine();
  Show(m);
  m.device->Delay(std::chrono::milliseconds(ms));
}

BreakHandler BreakInstall(BreakHandler handler) { return gBreak.exchange(handler); }
void BreakRemove() { gBreak.store(nullptr); }
BreakHandler CurrentBreakHandler() { return gBreak.load(); }

}  // namespace qz::platform
