// The PC console of the full-screen programs: the 80 x 25 video memory,
// the BIOS video, keyboard and mouse services, and the console output
// stream with its text window. The state lives here; a back end shows it
// (the terminal) or keeps it for a test (memory) and feeds keys and mouse
// reports in.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/mouse.h"
#include "platform/console/pc_keyboard.h"

namespace qz::platform {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kVideoBytes = kScreenCols * kScreenRows * 2;
// The blank the BIOS clears with: a space, light grey on black.
inline constexpr unsigned char kBlankAttr = 0x07;

// Adapter codes as the detection reports them.
enum AdapterCode : int {
  kAdapterNone = 0,
  kAdapterCga = 1,
  kAdapterMcga = 2,
  kAdapterEga = 3,
  kAdapterEga64 = 4,
  kAdapterEgaMono = 5,
  kAdapter8514 = 6,
  kAdapterHercules = 7,
  kAdapterAtt400 = 8,
  kAdapterVga = 9,
  kAdapter3270 = 10,
};

// A rectangle of the screen, 1-based screen columns and rows, inclusive.
struct TextWindow {
  int left = 1;
  int top = 1;
  int right = kScreenCols;
  int bottom = kScreenRows;
  bool operator==(const TextWindow&) const = default;
};

// Rows top..bottom (0-based) of columns left..right (0-based, the whole
// width unless a narrower text window scrolled) moved by `lines`: > 0 up,
// < 0 down.
struct ScrollOp {
  int top;
  int bottom;
  int lines;
  int left = 0;
  int right = kScreenCols - 1;
};

// How the screen looked at start and what the display can do.
struct ConsoleStart {
  unsigned char mode = 3;  // 3 colour text, 7 monochrome text
  int adapter = kAdapterVga;
};

class Console {
 public:
  explicit Console(const ConsoleStart& start = {});

  // Video memory: character then attribute for each cell, row after row.
  std::array<unsigned char, kVideoBytes>& Memory() { return mem_; }
  const std::array<unsigned char, kVideoBytes>& Memory() const { return mem_; }
  unsigned char CharAt(int col, int row) const;  // 1-based screen position
  unsigned char AttrAt(int col, int row) const;

  // BIOS video services.
  int Adapter() const { return adapter_; }
  unsigned char Mode() const { return mode_; }
  unsigned char Page() const { return 0; }
  // Sets a text mode; like the BIOS it clears the screen and homes the cursor.
  void SetMode(unsigned char mode);
  int CursorRow() const { return curRow_; }  // 0-based
  int CursorCol() const { return curCol_; }
  void SetCursor(int row, int col);  // 0-based; off the screen: ignored
  unsigned char CursorStart() const { return shapeStart_; }
  unsigned char CursorEnd() const { return shapeEnd_; }
  void SetCursorShape(unsigned char start, unsigned char end);
  // Whether the shape shows a cursor (a start line past the end hides it).
  bool CursorVisible() const;
  // Whether the shape is a block rather than an underline.
  bool CursorBlock() const;

  // The console output stream: a text window, a current attribute and the
  // cursor (the BIOS cursor), with the teletype rules of the PC's console
  // output: CR, LF, BS and BEL act, every other byte is a glyph; output
  // wraps at the window's right edge and scrolls it at its bottom.
  void SetWindow(const TextWindow& w);  // invalid rectangles are ignored
  const TextWindow& Window() const { return window_; }
  void GotoXY(int x, int y);  // window-relative, 1-based; outside: ignored
  int WhereX() const { return curCol_ + 2 - window_.left; }
  int WhereY() const { return curRow_ + 2 - window_.top; }
  void SetAttr(unsigned char attr) { attr_ = attr; }
  unsigned char Attr() const { return attr_; }
  void Write(std::string_view text);
  // The same output with every byte a glyph: for text from outside the
  // program (a file's lines, a name), whose control bytes must not act.
  void WriteGlyphs(std::string_view text);
  void ClearWindow();
  void ClearEol();
  void InsertLine();
  void DeleteLine();

  // The two settings of the console output; they change nothing visible.
  bool snowCheck = false;
  bool directVideo = true;

  // Scrolls of text windows since the renderer last took them.
  std::vector<ScrollOp> TakeScrolls();
  // BEL bytes written since last asked.
  int TakeBells();

 private:
  std::size_t Offset(int row, int col) const {
    return static_cast<std::size_t>((row * kScreenCols + col) * 2);
  }
  void FillRow(int row, int left, int right, unsigned char attr);
  // Moves window rows first..last (0-based screen rows) up (n > 0) or down.
  void ScrollWindow(int first, int last, int n);
  void NewLine();
  // One cell at the cursor, which moves on, wrapping and scrolling.
  void Put(unsigned char c);

  std::array<unsigned char, kVideoBytes> mem_{};
  int adapter_;
  unsigned char mode_;
  int curRow_ = 0;
  int curCol_ = 0;
  unsigned char shapeStart_;
  unsigned char shapeEnd_;
  TextWindow window_;
  unsigned char attr_ = kBlankAttr;
  std::vector<ScrollOp> scrolls_;
  bool scrollsOverflowed_ = false;
  int bells_ = 0;
};

// The wait of a pump that ends only with input, a resize or a signal.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

// What shows the console and brings its input: the terminal, or memory.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Shows what changed since the last call.
  virtual void Present(Console& con) = 0;
  // Waits up to `wait` for input and hands it to the keyboard and mouse;
  // kWaitForever waits until input, a resize or a signal comes (or the
  // device's own timer, such as the end of an unfinished key sequence,
  // is due). False when no input will ever come again.
  virtual bool Pump(std::chrono::milliseconds wait) = 0;
  virtual void Delay(std::chrono::milliseconds ms) = 0;
  virtual void Tone(unsigned hz) = 0;
  virtual void ToneOff() = 0;
  // The terminal's bell, at once and without a wait.
  virtual void Bell() = 0;
  // Forgets input that has come and not been taken yet (bytes waiting at
  // the terminal, the start of a sequence).
  virtual void DropInput() {}
  // The time the output refresh goes by.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// The console, keyboard and mouse of this run and the device behind them.
struct Machine {
  Console console;
  PcKeyboard keyboard;
  MouseDriver mouse;
  std::unique_ptr<ConsoleDevice> device;
  // Empty polls in a row: each waits a little longer, so that a program
  // polling for a key costs next to nothing.
  int idlePolls = 0;
  // Since when the console holds output the device has not shown: output
  // that goes on without a flush (the lines of a long copy) is shown once
  // it is this old, so an action shows whole at the next flush unless it
  // takes long itself.
  std::optional<std::chrono::steady_clock::time_point> unshownSince;
};

// How the console device of the program is opened: the full-screen
// programs install one at start-up (the terminal back end). It sets `start`
// from what the device can show; null when there is no such device.
using ConsoleOpener = std::unique_ptr<ConsoleDevice> (*)(Machine& m, ConsoleStart& start);
void SetConsoleOpener(ConsoleOpener opener);

// The machine; the first call opens the installed console device unless a
// test has put a memory console in place. Without a device (no controlling
// terminal) the program ends with a German line on standard error and exit
// code 1.
Machine& TheMachine();
inline Console& Con() { return TheMachine().console; }

// Whether a machine is running (nothing is opened by asking).
bool MachineStarted();

// A machine as the BIOS leaves it at start, still without a device.
std::unique_ptr<Machine> NewMachine(const ConsoleStart& start);
// Puts `m` in place of the running machine, which is shut down (the
// memory back end of the tests starts its machines so).
void InstallMachine(std::unique_ptr<Machine> m);

// Ends the console: the terminal is restored and shows the screen's rows
// down to the cursor as plain lines. Runs by itself at the program's end.
void MachineShutdown();

// The output stream, for units and programs: text in code page 437.
// ConsoleWrite acts on CR, LF, BS and BEL as the PC's teletype output does;
// ConsoleWriteGlyphs shows them as glyphs, as every other byte; a line of
// ConsoleWriteLine is glyphs, then the line end.
void ConsoleWrite(std::string_view text);
void ConsoleWriteGlyphs(std::string_view text);
void ConsoleWriteLine(std::string_view text);

// Shows the screen now (before a wait, for instance).
void ConsoleFlush();

// BIOS keyboard: whether a key waits (an empty answer first shows the
// screen and waits briefly for input); read a waiting key; wait for one.
bool BiosKeyAvailable();
bool BiosReadKey(unsigned char& ch, unsigned char& sc);  // false: none waiting
// Waits for a key; false only when no input can ever come.
bool BiosWaitKey(unsigned char& ch, unsigned char& sc);
// Shows the screen and waits, without a timeout of its own, until input
// comes (a key, a mouse report), the terminal is resized or a signal
// arrives; at once when a key waits already. For a caller that has no
// timer of its own pending. False only when no input can ever come.
bool BiosAwaitInput();
unsigned char BiosShiftFlags();
// Drops every key typed so far, also those still on their way from the
// terminal: a question that must not be answered by keys typed before it
// was shown.
void BiosDropKeys();

// Mouse driver functions: reset (false when there is no mouse), buttons,
// movement since the last reading in mickeys.
bool MouseDriverReset(int& buttons);
int MouseDriverButtons();
void MouseDriverMotion(int& dx, int& dy);

// The CGA status register (port 03DAh): bit 0 set while the display is
// in retrace. There is no beam here; the bit simply alternates, so that
// retrace-synchronised copies run their course.
unsigned char DisplayStatus();

// Sound and time.
void SoundOn(unsigned hz);
void SoundOff();
void DelayMs(unsigned ms);

// The break key (Ctrl-C): ends the program with exit code 130 unless a
// handler is installed, which is then called instead (from a signal: it
// may only set a flag). Installing returns the handler it replaced (null:
// none), so that a caller can put it back.
using BreakHandler = void (*)();
BreakHandler BreakInstall(BreakHandler handler);
void BreakRemove();
// The handler now installed; the terminal's signal handler asks for it.
BreakHandler CurrentBreakHandler();

// Delivers decoded input to the machine's keyboard and mouse.
struct InputEvent;
void DeliverInput(Machine& m, const InputEvent& e);

}  // namespace qz::platform
