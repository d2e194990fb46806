// The memory back end of the console, for tests: the screen is kept for
// reading as text and attributes, input is typed in as terminal bytes,
// and time is what the delays add up to.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace qz::platform {

class InputDecoder;

class MemoryDevice : public ConsoleDevice {
 public:
  explicit MemoryDevice(Machine& m);
  ~MemoryDevice() override;
  void Present(Console& con) override;
  bool Pump(std::chrono::milliseconds wait) override;
  void Delay(std::chrono::milliseconds ms) override { elapsed += ms; }
  void Tone(unsigned hz) override { tones.push_back(hz); }
  void ToneOff() override { tones.push_back(0); }
  void Bell() override { ++bells; }
  // Time here is what the delays have added up to.
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::time_point{} + elapsed; }

  // Terminal bytes, decoded as the terminal back end would; a trailing
  // lone Esc is taken as the Esc key.
  void Type(std::string_view bytes);
  // Input that arrives only once the program waits for input (a pump
  // that may block: the second empty poll in a row, or a wait for input).
  void TypeLater(std::string_view bytes);
  void Key(unsigned char ch, unsigned char sc) { machine_.keyboard.Push(ch, sc); }
  void Mouse(const MouseReport& r) { machine_.mouse.Report(r); }

  // The screen as 25 lines of 80 glyphs (UTF-8), and the attributes as 25
  // lines of 80 two-digit hex numbers.
  std::string ScreenText() const;
  std::string ScreenAttrs() const;
  std::string Row(int row) const;  // 1-based, trailing blanks removed

  // Called whenever the program waits for input and none is left, before
  // input typed for later arrives: a test can look at the screen there
  // and type the next keys.
  std::function<void()> onWait;

  std::chrono::milliseconds elapsed{0};  // total of all delays
  // The wait of every pump, in order (kWaitForever: no timeout).
  std::vector<std::chrono::milliseconds> waits;
  std::vector<unsigned> tones;            // frequencies, 0 = off
  int bells = 0;                          // times the bell rang
  int presents = 0;

 private:
  Machine& machine_;
  std::unique_ptr<InputDecoder> decoder_;
  std::vector<std::string> later_;
};

// Replaces the machine by a fresh one on a memory back end (tests).
MemoryDevice& UseMemoryConsole(const ConsoleStart& start = {});

}  // namespace qz::platform
