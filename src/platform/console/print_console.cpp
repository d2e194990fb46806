#include "platform/console/print_console.h"

#include <poll.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/pc_keyboard.h"
#include "platform/host/frame/program.h"
#include "platform/host/sys/signal_regime.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/user_text.h"

namespace qz::platform {
namespace {

// The terminal's mode as found, restored at every end, and the program's.
struct TermState {
  bool saved = false;
  termios original{};
  termios keys{};
};
TermState gTerm;

// Back to the mode as found; from the background the shell has the
// terminal in its own mode, which stays.
void RestoreTerminal() {
  if (!gTerm.saved) return;
  ClearStopAndContinueMode();
  ClearTerminalRestore();
  if (InForeground(STDIN_FILENO)) (void)SetTerminalMode(STDIN_FILENO, TCSANOW, gTerm.original);  // nothing else to try
  gTerm.saved = false;
}

// Standard input has ended (a file, a pipe or /dev/null read to its end)
// and nothing of it is read ahead: no key can come any more, and the look
// for one needs no call. Only while its source is the one in use.
bool gInputEnded = false;

// Keys from standard input. A byte that the poll saw is read ahead, so
// that the end of a file or pipe is told from a waiting key.
class FdKeys : public KeySource {
 public:
  bool KeyWaiting() override {
    if (ahead_ >= 0) return true;
    if (ended_) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    if (rc <= 0) return false;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
    ahead_ = ReadByte();
    return ahead_ >= 0;
  }
  void Flush() override {
    ahead_ = -1;
    if (ended_) return;
    int waiting = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) {
      KeySource::Flush();  // cannot tell how much waits: one buffer's worth
      return;
    }
    char buf[256];
    while (waiting > 0) {
      const ssize_t got = ReadSome(STDIN_FILENO, buf, std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(waiting)));
      if (got <= 0) {
        ended_ = got == 0;
        gInputEnded = ended_;
        return;
      }
      waiting -= static_cast<int>(got);
    }
  }
  int ReadKey() override {
    if (ahead_ >= 0) {
      const int key = ahead_;
      ahead_ = -1;
      return key;
    }
    return ReadByte();
  }

 private:
  int ReadByte() {
    if (ended_) return -1;
    unsigned char c;
    if (ReadSome(STDIN_FILENO, &c, 1) <= 0) {
      ended_ = true;
      // Called only with nothing read ahead, which stays so.
      gInputEnded = true;
      return -1;
    }
    return c;
  }

  int ahead_ = -1;
  bool ended_ = false;
};

}  // namespace

void KeySource::Flush() {
  for (std::size_t i = 0; i < kKeyBufferSize && KeyWaiting(); ++i) ReadKey();
}

namespace {

std::unique_ptr<KeySource>& Source() {
  static std::unique_ptr<KeySource> source;
  if (!source) source = std::make_unique<FdKeys>();
  return source;
}

}  // namespace

void ConInit() {
  if (gTerm.saved || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &gTerm.original) != 0) return;
  gTerm.keys = gTerm.original;
  gTerm.keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Ctrl-\ is a key, never the quit signal; Ctrl-C and Ctrl-Z keep theirs.
  gTerm.keys.c_cc[VQUIT] = _POSIX_VDISABLE;
  gTerm.keys.c_cc[VMIN] = 1;
  gTerm.keys.c_cc[VTIME] = 0;
  gTerm.saved = true;
  AtProgramExit(RestoreTerminal);
  // Every ending signal, the break key among them, leaves the terminal as
  // it was found; a stop too, and the continue takes it again.
  InstallSignalRegime();
  SetTerminalRestore(STDIN_FILENO, gTerm.original, "");
  SetStopAndContinueMode(STDIN_FILENO, gTerm.keys);
  // The mode is set only in the foreground: from the background the
  // terminal would stop the program (SIGTTOU) and give it the shell's
  // terminal. Brought to the foreground, the continue sets it.
  if (InForeground(STDIN_FILENO)) (void)SetTerminalMode(STDIN_FILENO, TCSANOW, gTerm.keys);
}

void ConSetKeySource(std::unique_ptr<KeySource> source) {
  Source() = std::move(source);
  gInputEnded = false;
}

namespace {

// Code page 437 text on standard output in the locale's character set:
// the printable ASCII bytes at its start, where every name and message of
// the print run stands, are their own glyphs and go out as they are; only
// the rest is converted.
void WriteGlyphs(std::string_view text) {
  const auto plain = std::find_if(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7F;
  });
  const auto length = static_cast<std::size_t>(plain - text.begin());
  if (length != 0) std::fwrite(text.data(), 1, length, stdout);
  if (length == text.size()) return;
  (void)WriteUserText(stdout, Cp437ToUtf8(text.substr(length)));
}

}  // namespace

// While the full-screen console is in use, these lines and keys are the
// console's: standard output would write across the drawn screen.
void ConWrite(std::string_view text) {
  SendGatheredOutput();
  if (MachineStarted()) {
    ConsoleWriteGlyphs(text);
    return;
  }
  WriteGlyphs(text);
}

void ConWriteLine(std::string_view text) {
  SendGatheredOutput();
  if (MachineStarted()) {
    ConsoleWriteLine(text);
    return;
  }
  WriteGlyphs(text);
  std::fputc('\n', stdout);
}

void ConBell() {
  if (MachineStarted()) {
    ConsoleWrite("\a");
    return;
  }
  std::fputc('\a', stdout);
}

namespace {

// The look at the key source, kept out of ConKeyPressed: most looks of a
// print run end before it.
[[gnu::noinline]] bool SourceKeyWaiting() { return Source()->KeyWaiting(); }

}  // namespace

bool ConKeyPressed() {
  if (MachineStarted()) return BiosKeyAvailable();
  // Only what is waiting in the buffer needs the flush.
  if (__fpending(stdout) != 0) std::fflush(stdout);
  return !gInputEnded && SourceKeyWaiting();
}

void ConFlushKeys() {
  if (MachineStarted()) {
    unsigned char ch = 0, sc = 0;
    for (std::size_t i = 0; i < kKeyBufferSize && BiosReadKey(ch, sc); ++i) {
    }
    return;
  }
  // The printer's bytes go out first: no wait for them comes between the
  // dropping and what follows it.
  SendGatheredOutput();
  Source()->Flush();
}

char ConReadKey(char atEnd) {
  SendGatheredOutput();
  if (MachineStarted()) {
    unsigned char ch = 0, sc = 0;
    return BiosWaitKey(ch, sc) ? static_cast<char>(ch) : atEnd;
  }
  std::fflush(stdout);
  const int key = Source()->ReadKey();
  return key < 0 ? atEnd : static_cast<char>(key);
}

}  // namespace qz::platform
