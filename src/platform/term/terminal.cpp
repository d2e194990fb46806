#include "platform/term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/input_decoder.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/frame/program.h"
#include "platform/host/sys/signal_action.h"
#include "platform/host/sys/signal_regime.h"
#include "platform/host/sys/sys_io.h"
#include "platform/term/renderer.h"
#include "platform/term/signals.h"
#include "platform/term/terminal_traits.h"
#include "platform/term/terminfo.h"

namespace qz::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The terminal modes, set in this order and undone in the reverse one.
struct Mode {
  const char* on;
  const char* off;
  bool mouse = false;  // set only with the mouse on (QZ_MOUSE)
  const char* onButtonsOnly = nullptr;  // the mouse's with QZ_MOUSE=2, in place of `on`
};
constexpr Mode kModes[] = {
    {"\x1B[?1049h", "\x1B[?1049l"},  // alternate screen
    {"\x1B[?7l", "\x1B[?7h"},        // no automatic wrap at the right edge
    {"\x1B[?1000h\x1B[?1003h\x1B[?1006h",  // mouse: buttons, every motion, SGR form
     "\x1B[?1006l\x1B[?1003l\x1B[?1000l", true,
     "\x1B[?1000h\x1B[?1006h"},  // buttons and wheel only (no motion reports), SGR form
    {"", "\x1B[0m\x1B[?25h"},  // what drawing changed: attributes, cursor visibility
};

std::string EnterString(MouseSetting mouse, const TerminalTraits& traits) {
  std::string s;
  for (const Mode& m : kModes) {
    if (!m.mouse) {
      s += m.on;
    } else if (mouse != MouseSetting::kNone) {
      s += mouse == MouseSetting::kButtons ? m.onButtonsOnly : m.on;
    }
  }
  // The line-drawing set made ready (where terminfo says how).
  return s + traits.charset.EnableLineDrawing();
}

// How typed bytes beyond ASCII are read: UTF-8, or the 8-bit set's table.
InputDecoder Keys(const TerminalTraits& traits) {
  if (traits.charset.Kind() == CharsetKind::kEightBit) return InputDecoder(&traits.charset.InputTable());
  return InputDecoder();
}

class TerminalDevice : public ConsoleDevice {
 public:
  TerminalDevice(Machine& m, Fd fd, const termios& saved, const TerminalTraits& traits)
      : machine_(m), fd_(std::move(fd)), saved_(saved), traits_(traits), renderer_(traits), decoder_(Keys(traits_)) {
    InstallTerminalSignals(fd_.Get(), saved_, TerminalRestoreString(traits_));
    Enter();
    QuerySize();
  }

  // Whether the terminal is in raw mode: false at the start when it
  // refused the mode.
  bool Entered() const { return active_; }

  ~TerminalDevice() override { Shutdown(true); }

  void Present(Console& con) override {
    HandleSignals();
    const std::string bytes = renderer_.Flush(con);
    // Kept before the bytes go out: once the terminal shows this screen, a
    // signal leaves its rows.
    KeepEnd(con);
    Send(bytes);
  }

  bool Pump(milliseconds wait) override {
    HandleSignals();
    const int timeout = PumpPollTimeout(
        wait, decoder_.Pending(), std::chrono::duration_cast<milliseconds>(Clock::now() - lastInput_));
    pollfd fds[2] = {{fd_.Get(), POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int rc = ::poll(fds, 2, timeout);
    std::vector<InputEvent> events;
    if (rc > 0 && (fds[1].revents & POLLIN)) DrainSignalWake();
    if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t n = ReadSome(fd_.Get(), buf, sizeof buf);
      if (n <= 0) {
        // The terminal went away: as if it had hung up.
        Shutdown(false);
        EndBySignal(SIGHUP);
        std::_Exit(129);
      }
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), events);
      lastInput_ = Clock::now();
    }
    if (decoder_.Pending() && Clock::now() - lastInput_ >= kEscTimeout) decoder_.Expire(events);
    for (const InputEvent& e : events) DeliverInput(machine_, e);
    HandleSignals();
    return true;
  }

  void Delay(milliseconds ms) override {
    const auto end = Clock::now() + ms;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
      pollfd p{SignalWakeFd(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<milliseconds>(end - now) + milliseconds(1);
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) DrainSignalWake();
      HandleSignals();
    }
  }

  void Tone(unsigned hz) override {
    if (hz != 0) Bell();  // the terminal's bell stands for the speaker
  }
  void ToneOff() override {}
  void Bell() override { Send("\a"); }

  void DropInput() override {
    if (active_) ::tcflush(fd_.Get(), TCIFLUSH);
    decoder_ = InputDecoder(Keys(traits_));
  }

 private:
  void Send(const std::string& bytes) {
    if (!bytes.empty() && active_) (void)WriteAll(fd_.Get(), bytes.data(), bytes.size());
  }

  // Sets raw mode and the screen modes; nothing (and nothing drawn) when
  // the terminal refuses the mode.
  void Enter() {
    termios raw = saved_;
    // Raw input and output, but signals kept: Ctrl-C is the break key and
    // Ctrl-Z suspends. Ctrl-\\ is a key like every other control byte,
    // never the quit signal.
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
    raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
    raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (SetTerminalMode(fd_.Get(), TCSAFLUSH, raw) != 0) return;
    active_ = true;
    Send(EnterString(TheHost().settings.mouse, traits_));
    renderer_.Invalidate();
    // Until the first flush an ending signal only undoes the modes.
    endKept_ = false;
    SetTerminalRestore(fd_.Get(), saved_, TerminalRestoreString(traits_));
  }

  // What an ending signal writes, kept up to date at every flush: the
  // bytes of a normal end, so that the screen's rows stay on the normal
  // screen as they were last shown, whatever signal ends the program.
  // Built again only when the screen or the cursor's row changed: an idle
  // program flushes before every poll.
  void KeepEnd(const Console& con) {
    if (!active_ || (endKept_ && con.Memory() == keptMemory_ && con.CursorRow() == keptRow_)) return;
    keptMemory_ = con.Memory();
    keptRow_ = con.CursorRow();
    endKept_ = true;
    SetTerminalRestore(fd_.Get(), saved_, TerminalEndString(traits_, con));
  }

  // Undoes the modes; with `lines` the screen's rows down to the cursor
  // stay on the normal screen.
  void Leave(bool lines) {
    if (!active_) return;
    Send(lines ? TerminalEndString(traits_, machine_.console) : TerminalRestoreString(traits_));
    (void)SetTerminalMode(fd_.Get(), TCSAFLUSH, saved_);  // nothing else to try
    active_ = false;
    // Suspended or ended: the terminal is as it was found already.
    endKept_ = false;
    SetTerminalRestore(fd_.Get(), saved_, "");
  }

  void Shutdown(bool lines) {
    if (shutDown_) return;
    shutDown_ = true;
    Leave(lines);
    RemoveTerminalSignals();
  }

  void QuerySize() {
    winsize ws{};
    if (::ioctl(fd_.Get(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      renderer_.Resize(ws.ws_row, ws.ws_col);
    } else {
      renderer_.Invalidate();
    }
  }

  void HandleSignals() {
    const unsigned sigs = TakePendingSignals();
    if (sigs == 0 || shutDown_) return;
    if (sigs & kSigInt) {
      // The break key without a handler of the program's: the end.
      ProgramExit(130);
    }
    if (sigs & kSigTstp) {
      Leave(false);
      SetSignalHandler(SIGTSTP, SIG_DFL);
      ::raise(SIGTSTP);
      // Resumed: take the terminal again and draw everything anew. A
      // terminal that refuses the mode now stays undrawn until the next
      // resume, rather than be drawn on in cooked mode.
      RearmStopSignal();
      Enter();
      QuerySize();
      (void)TakePendingSignals();
      return;
    }
    if ((sigs & kSigCont) && active_) {
      // Stopped from outside and resumed: the shell may have reset the mode.
      Leave(false);
      Enter();
    }
    if (sigs & kSigWinch) QuerySize();
  }

  Machine& machine_;
  Fd fd_;
  termios saved_;
  TerminalTraits traits_;
  Renderer renderer_;
  InputDecoder decoder_;
  Clock::time_point lastInput_ = Clock::now();
  bool active_ = false;
  bool shutDown_ = false;
  // What the end an ending signal writes was built from.
  bool endKept_ = false;
  std::array<unsigned char, kVideoBytes> keptMemory_{};
  int keptRow_ = 0;
};

}  // namespace

std::string TerminalRestoreString(const TerminalTraits& traits) {
  // Out of the line-drawing set, then the cursor back to the terminal's
  // own shape, or the Linux console's own size.
  std::string s = traits.charset.LeaveLineDrawing();
  s += traits.screen == ScreenKind::kVt ? "\x1B[0 q" : "\x1B[?0c";
  if (traits.screen == ScreenKind::kVt) {
    // Attributes off, the bottom row's start (the row number is clamped
    // to the last one), a fresh line: where a terminal that only claims
    // an alternate screen (GNU screen with "altscreen off") goes on below
    // the program's screen. On a real alternate screen it is undone.
    s += "\x1B[0m\x1B[999;1H\r\n";
  }
  for (auto it = std::rbegin(kModes); it != std::rend(kModes); ++it) s += it->off;
  // Again after leaving the alternate screen, which may restore the
  // attributes saved when entering it.
  return s + "\x1B[0m";
}

std::string TerminalEndString(const TerminalTraits& traits, const Console& con) {
  std::string s = TerminalRestoreString(traits);
  // Without an alternate screen the program's screen is still there: home, erase.
  if (traits.screen == ScreenKind::kLinuxConsole) s += "\x1B[H\x1B[2J";
  return s + FinalLines(con, traits.charset);
}

int PumpPollTimeout(milliseconds wait, bool sequencePending, milliseconds sinceInput) {
  const bool forever = wait < milliseconds(0);
  if (!sequencePending) return forever ? -1 : static_cast<int>(wait.count());
  const milliseconds left = std::max(milliseconds(0), kEscTimeout - sinceInput);
  return static_cast<int>((forever ? left : std::min(wait, left)).count());
}

std::unique_ptr<ConsoleDevice> OpenTerminal(Machine& m, ConsoleStart& start) {
  Fd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios saved{};
  if (!fd.IsOpen() || ::tcgetattr(fd.Get(), &saved) != 0) return nullptr;
  TerminalTraits traits = DetectTerminal(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"),
                                         TerminfoColours(std::getenv("TERM")));
  traits.charset = TerminalCharset::ForCodeset(LocaleCodeset(), TerminfoLineDrawing(std::getenv("TERM")));
  start.mode = StartModeFor(traits);
  start.adapter = AdapterFor(traits);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(MachineShutdown);
  }
  auto device = std::make_unique<TerminalDevice>(m, std::move(fd), saved, traits);
  // A terminal that refuses raw mode cannot be drawn on.
  if (!device->Entered()) return nullptr;
  return device;
}

void UseTerminalConsole() { SetConsoleOpener(OpenTerminal); }

}  // namespace qz::platform
