#include "platform/console/console.h"
#include "platform/console/memory_device.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/print_console.h"
#include "platform/host/text/cp437.h"
#include "platform/host/sys/signal_action.h"
#include "platform/host/sys/signal_regime.h"
#include "platform/term/signals.h"
#include "platform/term/terminal.h"
#include "platform/term/terminal_traits.h"

namespace qz::platform {
namespace {

std::string RowText(const Console& con, int row) {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(con.CharAt(c, row));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ConsoleOutput, WrapsAtTheWindowEdgeAndScrollsTheWindowOnly) {
  Console con;
  con.Write("outside");
  con.SetWindow({11, 3, 15, 4});
  con.SetAttr(0x1E);
  con.Write("abcdefghijklm");
  // 5 columns, 2 rows: "abcde" scrolled away, "fghij" / "klm".
  EXPECT_EQ(RowText(con, 3), std::string(10, ' ') + "fghij");
  EXPECT_EQ(RowText(con, 4), std::string(10, ' ') + "klm");
  EXPECT_EQ(RowText(con, 1), "outside");
  EXPECT_EQ(con.AttrAt(15, 4), 0x1E);  // the blank row came in the current attribute
  EXPECT_EQ(con.AttrAt(16, 4), kBlankAttr);
  EXPECT_EQ(con.WhereX(), 4);
  EXPECT_EQ(con.WhereY(), 2);
}

TEST(ConsoleOutput, WritingTheLastCellOfTheScreenScrollsItUp) {
  Console con;
  con.GotoXY(1, 1);
  con.Write("top");
  con.GotoXY(80, 25);
  con.Write("X");
  EXPECT_EQ(RowText(con, 24), std::string(79, ' ') + "X");
  EXPECT_EQ(RowText(con, 25), "");
  EXPECT_EQ(RowText(con, 1), "");
  const auto scrolls = con.TakeScrolls();
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].top, 0);
  EXPECT_EQ(scrolls[0].bottom, 24);
  EXPECT_EQ(scrolls[0].lines, 1);
}

TEST(ConsoleOutput, TeletypeControls) {
  Console con;
  con.Write("abc\rX\nY\bZ\a");
  EXPECT_EQ(RowText(con, 1), "Xbc");
  EXPECT_EQ(RowText(con, 2), " Z");  // LF keeps the column, BS steps back
  EXPECT_EQ(con.TakeBells(), 1);
  con.Write(std::string("\x01\x10\x1A", 3));  // other controls are glyphs
  EXPECT_EQ(con.CharAt(3, 2), 0x01);
}

TEST(ConsoleOutput, InsertAndDeleteLineInsideTheWindow) {
  Console con;
  for (int r = 1; r <= 5; ++r) {
    con.GotoXY(1, r);
    con.Write(std::string(1, static_cast<char>('0' + r)));
  }
  con.SetWindow({1, 2, 80, 4});
  con.GotoXY(1, 1);
  con.SetAttr(0x70);
  con.InsertLine();
  EXPECT_EQ(RowText(con, 2), "");
  EXPECT_EQ(con.AttrAt(1, 2), 0x70);
  EXPECT_EQ(RowText(con, 3), "2");
  EXPECT_EQ(RowText(con, 4), "3");
  EXPECT_EQ(RowText(con, 5), "5");  // below the window: untouched
  con.DeleteLine();
  EXPECT_EQ(RowText(con, 2), "2");
  EXPECT_EQ(RowText(con, 4), "");
}

TEST(ConsoleOutput, ClearAndPositionsOutsideTheWindow) {
  Console con;
  con.Write("xyz");
  con.SetWindow({5, 5, 10, 10});
  con.GotoXY(7, 1);  // beyond the window's 6 columns: ignored
  EXPECT_EQ(con.WhereX(), 1);
  con.SetWindow({0, 1, 80, 25});  // invalid: ignored
  EXPECT_EQ(con.Window().left, 5);
  con.SetWindow({});
  con.SetAttr(0x17);
  con.ClearWindow();
  EXPECT_EQ(RowText(con, 1), "");
  EXPECT_EQ(con.AttrAt(80, 25), 0x17);
}

TEST(ConsoleBios, ModeSetClearsAndResetsTheCursor) {
  Console con;
  con.Write("abc");
  con.SetCursorShape(3, 7);
  con.SetMode(7);
  EXPECT_EQ(con.Mode(), 7);
  EXPECT_EQ(RowText(con, 1), "");
  EXPECT_EQ(con.CursorCol(), 0);
  EXPECT_EQ(con.CursorStart(), 11);
  EXPECT_EQ(con.CursorEnd(), 12);
  EXPECT_TRUE(con.CursorVisible());
  EXPECT_FALSE(con.CursorBlock());
  con.SetCursorShape(16, 0);
  EXPECT_FALSE(con.CursorVisible());
  con.SetCursorShape(4, 12);
  EXPECT_TRUE(con.CursorBlock());
}

TEST(ConsoleOutput, LineConsoleGoesThroughTheScreenWhileItIsInUse) {
  MemoryDevice& dev = UseMemoryConsole();
  ConWrite("Fehler in Datei ");
  ConWriteLine("ZEIGTEXT.TEX");
  ConWriteLine("weiter?");
  EXPECT_EQ(dev.Row(1), "Fehler in Datei ZEIGTEXT.TEX");
  EXPECT_EQ(dev.Row(2), "weiter?");
  EXPECT_FALSE(ConKeyPressed());
  dev.Type("j");
  EXPECT_TRUE(ConKeyPressed());
  EXPECT_EQ(ConReadKey('N'), 'j');
  EXPECT_EQ(ConReadKey('N'), 'N');  // no key can come any more
  MachineShutdown();
}

// Puts `fd` in the place of standard input or output until the end of
// the scope.
class FdInPlace {
 public:
  FdInPlace(int fd, int place) : place_(place), saved_(::dup(place)) {
    std::fflush(stdout);
    ::dup2(fd, place);
    ::close(fd);
  }
  ~FdInPlace() {
    std::fflush(stdout);
    ::dup2(saved_, place_);
    ::close(saved_);
  }

 private:
  int place_;
  int saved_;
};

// A key source holding one key.
class OneKey : public KeySource {
 public:
  explicit OneKey(char key) : key_(key) {}
  bool KeyWaiting() override { return key_ >= 0; }
  int ReadKey() override { return std::exchange(key_, -1); }

 private:
  int key_;
};

TEST(LineConsole, KeysFromStandardInputUntilItEndsAndFromASourcePutInPlace) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    FdInPlace input(fds[0], STDIN_FILENO);
    ConSetKeySource(nullptr);
    EXPECT_FALSE(ConKeyPressed());
    ASSERT_EQ(::write(fds[1], "j", 1), 1);
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey('N'), 'j');
    EXPECT_FALSE(ConKeyPressed());
    ::close(fds[1]);
    EXPECT_FALSE(ConKeyPressed());
    EXPECT_EQ(ConReadKey('N'), 'N');
    EXPECT_FALSE(ConKeyPressed());
    // Another source after the end is looked at.
    ConSetKeySource(std::make_unique<OneKey>('x'));
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey('N'), 'x');
    EXPECT_FALSE(ConKeyPressed());
  }
  // Standard input afresh, with a key waiting in it.
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "k", 1), 1);
  {
    FdInPlace input(fds[0], STDIN_FILENO);
    ConSetKeySource(nullptr);
    EXPECT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey('N'), 'k');
    ::close(fds[1]);
    EXPECT_FALSE(ConKeyPressed());
    ConSetKeySource(nullptr);
  }
}

TEST(LineConsole, LinesAreWrittenAsUtf8Glyphs) {
  char path[] = "/tmp/qz_line_console_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    FdInPlace output(fd, STDOUT_FILENO);
    ConWriteLine("B00001  --> wird gedruckt");
    ConWriteLine("Ger\x84te-Fehler\x1b!");
    ConWriteLine("\x84x");
    ConWrite("");
    ConWriteLine("");
    ConWrite("~\x7f");
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(path);
  EXPECT_EQ(written,
            "B00001  --> wird gedruckt\n"
            "Ger\xc3\xa4te-Fehler\xe2\x86\x90!\n"
            "\xc3\xa4x\n"
            "\n"
            "~\xe2\x8c\x82");
}

struct Pause {
  const char* name;
  void (*run)(MemoryDevice&);
};

// Whatever brought the screen up to date last (a delay, a keyboard poll,
// a wait for a key, a flush), the output of the next action shows once
// the action is done, never half of it; output that goes on for 40 ms
// shows by itself.
TEST(ConsoleRefresh, AnActionAfterAPauseIsShownWholeAtTheNextFlush) {
  const Pause pauses[] = {
      {"delay", [](MemoryDevice&) { DelayMs(100); }},
      {"empty keyboard poll",
       [](MemoryDevice& dev) {
         dev.elapsed += std::chrono::seconds(1);
         EXPECT_FALSE(BiosKeyAvailable());
       }},
      {"wait for a key",
       [](MemoryDevice& dev) {
         dev.elapsed += std::chrono::seconds(1);
         dev.TypeLater("j");
         unsigned char ch = 0, sc = 0;
         EXPECT_TRUE(BiosWaitKey(ch, sc));
       }},
      {"flush",
       [](MemoryDevice& dev) {
         dev.elapsed += std::chrono::seconds(1);
         ConsoleFlush();
       }},
  };
  for (const Pause& p : pauses) {
    MemoryDevice& dev = UseMemoryConsole();
    ConsoleWrite("Zeile 1");
    p.run(dev);
    const int shown = dev.presents;
    EXPECT_GT(shown, 0) << p.name;
    ConsoleWrite("\r\n");
    ConsoleWrite("Zeile 2");
    EXPECT_EQ(dev.presents, shown) << p.name << ": shown in the middle of the next action";
    dev.elapsed += std::chrono::milliseconds(39);
    ConsoleWrite("\r\nZeile 3");
    EXPECT_EQ(dev.presents, shown) << p.name;
    dev.elapsed += std::chrono::milliseconds(1);
    ConsoleWrite("\r\nZeile 4");
    EXPECT_EQ(dev.presents, shown + 1) << p.name << ": 40 ms of output not shown";
    ConsoleWrite("\r\nZeile 5");
    EXPECT_EQ(dev.presents, shown + 1) << p.name;
    MachineShutdown();
  }
}

// The terminal's poll: no timeout for a wait without one while no key
// sequence is unfinished; what is left of the Esc timeout while one is.
TEST(TerminalPoll, ATimeoutOnlyWhileASequenceWaitsForItsRest) {
  using std::chrono::milliseconds;
  const struct {
    milliseconds wait;
    bool pending;
    milliseconds since;
    int want;
  } cases[] = {
      {kWaitForever, false, milliseconds(0), -1},
      {kWaitForever, false, milliseconds(5000), -1},
      {milliseconds(0), false, milliseconds(0), 0},
      {milliseconds(32), false, milliseconds(0), 32},
      {kWaitForever, true, milliseconds(0), 40},
      {kWaitForever, true, milliseconds(15), 25},
      {kWaitForever, true, milliseconds(40), 0},
      {kWaitForever, true, milliseconds(900), 0},
      {milliseconds(10), true, milliseconds(15), 10},
      {milliseconds(0), true, milliseconds(0), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PumpPollTimeout(c.wait, c.pending, c.since), c.want)
        << c.wait.count() << " ms, pending " << c.pending << ", " << c.since.count() << " ms since";
  }
}

// A wait for a key blocks without a timeout, however long it lasts.
TEST(ConsoleBios, WaitForAKeyHasNoTimeout) {
  MemoryDevice& dev = UseMemoryConsole();
  dev.TypeLater("x");
  unsigned char ch = 0, sc = 0;
  ASSERT_TRUE(BiosWaitKey(ch, sc));
  EXPECT_EQ(ch, 'x');
  EXPECT_EQ(dev.waits, std::vector<std::chrono::milliseconds>{kWaitForever});
  MachineShutdown();
}

// BEL in the output rings the terminal's bell at the next flush, once
// however many came, and never waits: a text full of BEL bytes shows at once.
TEST(ConsoleBell, BelBytesRingTheBellOncePerFlushWithoutAWait) {
  MemoryDevice& dev = UseMemoryConsole();
  ConsoleWrite(std::string(500, '\a') + "Text\a");
  EXPECT_EQ(dev.elapsed.count(), 0);
  EXPECT_TRUE(dev.tones.empty());  // the speaker stays silent
  EXPECT_EQ(dev.bells, 0);
  ConsoleFlush();
  EXPECT_EQ(dev.bells, 1);
  ConsoleFlush();
  EXPECT_EQ(dev.bells, 1);  // nothing new since
  ConsoleWrite("\a");
  DelayMs(10);  // a delay flushes first
  EXPECT_EQ(dev.bells, 2);
  ConsoleWrite("ohne");
  EXPECT_FALSE(BiosKeyAvailable());
  EXPECT_EQ(dev.bells, 2);
  EXPECT_EQ(dev.elapsed, std::chrono::milliseconds(10));
  MachineShutdown();
}

// The glyph table against glibc's own code page 437 for 0x20..0xFF, and
// against the IBM PC character generator's pictures for the controls.
TEST(Cp437Glyphs, AgreeWithAnIndependentTable) {
  iconv_t cd = ::iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    char in = static_cast<char>(b);
    char32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    std::size_t il = 1, ol = sizeof out;
    ASSERT_NE(::iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << b;
    EXPECT_EQ(Cp437Glyph(static_cast<unsigned char>(b)), out) << "byte " << b;
  }
  ::iconv_close(cd);
  const char32_t controls[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int b = 0; b < 32; ++b) EXPECT_EQ(Cp437Glyph(static_cast<unsigned char>(b)), controls[b]) << "byte " << b;
  EXPECT_EQ(Cp437Glyph(0x7F), U'\u2302');
}

struct TraitsCase {
  const char* term;
  const char* colorTerm;
  const char* noColor;
  bool colour;
  bool vtScreen;  // cursor shapes and an alternate screen
  std::optional<int> terminfoColours = std::nullopt;
};

TEST(TerminalTraits, ColourAndCursorShapeFromTheEnvironment) {
  const TraitsCase cases[] = {
      {"xterm-256color", nullptr, nullptr, true, true}, {"screen", nullptr, nullptr, true, true},
      {"tmux-256color", nullptr, nullptr, true, true},  {"linux", nullptr, nullptr, true, false},
      {"xterm-256color", nullptr, "1", false, true},    {"xterm-256color", nullptr, "", true, true},
      {"dumb", nullptr, nullptr, false, true},          {nullptr, nullptr, nullptr, false, true},
      {"vt100", nullptr, nullptr, false, true},         {"xterm-mono", nullptr, nullptr, false, true},
      {"vt100", "truecolor", nullptr, true, true},      {"xterm", "truecolor", "yes", false, true},
      // The terminfo entry, where there is one, decides over the names and
      // COLORTERM; NO_COLOR over it.
      {"vt100", nullptr, nullptr, true, true, 8},       {"xterm-mono", nullptr, nullptr, true, true, 256},
      {"xterm", nullptr, nullptr, false, true, 0},      {"xterm", "truecolor", nullptr, false, true, 0},
      {"qz", nullptr, nullptr, false, true, 2},         {"linux", nullptr, nullptr, true, false, 8},
      {"xterm-256color", nullptr, "1", false, true, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminfoColours ? "terminfo colors#" + std::to_string(*c.terminfoColours) : "no terminfo entry");
    const TerminalTraits t = DetectTerminal(c.term, c.colorTerm, c.noColor, c.terminfoColours);
    EXPECT_EQ(t.colour, c.colour) << (c.term ? c.term : "(unset)") << " NO_COLOR=" << (c.noColor ? c.noColor : "-");
    EXPECT_EQ(t.screen == ScreenKind::kVt, c.vtScreen) << (c.term ? c.term : "(unset)");
    EXPECT_EQ(AdapterFor(t), c.colour ? kAdapterVga : kAdapterHercules);
    EXPECT_EQ(StartModeFor(t), c.colour ? 3 : 7);
  }
}

TEST(MouseDriver, ButtonsMovementAndWheel) {
  MouseDriver m;
  m.Report({MouseReport::kMotion, 0, 10, 10});
  int dx = 1, dy = 1;
  m.Motion(dx, dy);
  EXPECT_EQ(dx, 0);  // the first report only sets the position
  EXPECT_EQ(dy, 0);
  m.Report({MouseReport::kMotion, 0, 12, 9});
  m.Report({MouseReport::kWheelDown, 0, 12, 9});
  m.Report({MouseReport::kWheelDown, 0, 12, 9});
  m.Motion(dx, dy);
  EXPECT_EQ(dx, 16);        // 2 columns, 8 mickeys each
  EXPECT_EQ(dy, -16 + 32);  // a row up, two wheel notches down
  m.Motion(dx, dy);
  EXPECT_EQ(dx, 0);
  // A click sent in one burst reads as held for two readings.
  m.Report({MouseReport::kPress, kMouseLeft, 12, 9});
  m.Report({MouseReport::kRelease, kMouseLeft, 12, 9});
  EXPECT_EQ(m.Buttons(), kMouseLeft);
  EXPECT_EQ(m.Buttons(), kMouseLeft);
  EXPECT_EQ(m.Buttons(), 0);
  m.Report({MouseReport::kPress, kMouseLeft, 1, 1});
  m.Report({MouseReport::kPress, kMouseRight, 1, 1});
  EXPECT_EQ(m.Buttons(), kMouseLeft | kMouseRight);
  m.Report({MouseReport::kRelease, 0, 1, 1});  // X10: which button is not said
  m.Buttons();
  EXPECT_EQ(m.Buttons(), 0);
}

// Signal paths, each in a forked child with a pipe standing for the
// terminal: how the child ended and what it wrote to the pipe. The child
// installs the terminal's signals with the restore string "RESTORE", runs
// `body` and exits with what it answers. A traced child also tells the
// si_code of every signal that came to it after its start.
struct ChildEnd {
  int status = 0;
  std::string written;
  std::vector<int> codes;
};
ChildEnd RunChild(const std::function<int()>& body, bool traced = false) {
  ChildEnd end;
  int fds[2];
  if (::pipe(fds) != 0) return end;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (traced && (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0)) ::_exit(99);
    termios t{};
    InstallTerminalSignals(fds[1], t, "RESTORE");
    ::_exit(body());
  }
  ::close(fds[1]);
  bool started = !traced;
  while (::waitpid(pid, &end.status, 0) == pid && WIFSTOPPED(end.status)) {
    // Each signal is seen by the tracer first, then handed on.
    const int sig = WSTOPSIG(end.status);
    siginfo_t info{};
    if (started && ::ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info) == 0) end.codes.push_back(info.si_code);
    const bool first = !started && sig == SIGSTOP;
    started = true;
    ::ptrace(PTRACE_CONT, pid, nullptr, first ? 0 : sig);
  }
  char buf[64];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) end.written.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return end;
}

void ExpectEndedBy(const ChildEnd& end, int sig) {
  ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
  EXPECT_EQ(WTERMSIG(end.status), sig);
  EXPECT_EQ(end.written, "RESTORE");
}

TEST(TerminalSignals, CrashWritesTheRestoreStringAndDiesOfTheSignal) {
  ExpectEndedBy(RunChild([] { return ::raise(SIGSEGV); }), SIGSEGV);
}

// Faults of the program's own instructions, one of each kind. The
// sanitizers must not catch the division first.
int WriteIntoAPageThatForbidsIt() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
  return 0;
}
int ReadBeyondTheEndOfAMappedFile() {
  char name[] = "/tmp/qz-empty-XXXXXX";
  const int fd = ::mkstemp(name);
  ::unlink(name);
  void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  return *static_cast<volatile char*>(page);
}
int ExecuteAnUndefinedInstruction() { __builtin_trap(); }
__attribute__((no_sanitize("undefined"))) int DivideByZero() {
  volatile int seven = 7;
  volatile int zero = 0;
  return seven / zero;
}

TEST(TerminalSignals, AFaultWritesTheEndAndHappensAgainAtItsPlace) {
  // The fault comes twice, both times from the kernel with its code: the
  // handler returned and the instruction faulted again, now with the
  // default action. A signal raised in the handler would come with the
  // code of raise (below zero).
  char tmpl[] = "/tmp/qz-partial-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string partial = std::string(tmpl) + "/BIG.DAT";
  const struct {
    int sig;
    int (*fault)();
  } cases[] = {{SIGSEGV, WriteIntoAPageThatForbidsIt},
               {SIGBUS, ReadBeyondTheEndOfAMappedFile},
               {SIGILL, ExecuteAnUndefinedInstruction},
               {SIGFPE, DivideByZero}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    { std::ofstream(partial) << "half"; }
    const ChildEnd end = RunChild(
        [&] {
          SetPartialFile(partial);
          return c.fault();
        },
        true);
    ExpectEndedBy(end, c.sig);
    EXPECT_FALSE(std::filesystem::exists(partial));
    ASSERT_EQ(end.codes.size(), 2U);
    EXPECT_GT(end.codes[0], 0);
    EXPECT_EQ(end.codes[1], end.codes[0]);
  }
  std::filesystem::remove_all(tmpl);
}

int gForeign = 0;
void ForeignHandler(int) { gForeign = 1; }

// The function now set on `sig`.
void (*HandlerNow(int sig))(int) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

TEST(TerminalSignals, RemovingPutsBackOnlyTheHandlersThatAreStillOurs) {
  const ChildEnd end = RunChild([] {
    // From dispositions known here: every one the default.
    RemoveTerminalSignals();
    RemoveSignalRegime();
    for (int sig : {SIGWINCH, SIGCONT, SIGTERM, SIGHUP, SIGINT}) SetSignalHandler(sig, SIG_DFL);
    termios t{};
    InstallTerminalSignals(2, t, "");
    SetSignalHandler(SIGWINCH, ForeignHandler);  // over the console's
    SetSignalHandler(SIGTERM, ForeignHandler);   // over the regime's
    RemoveTerminalSignals();
    RemoveSignalRegime();
    int code = 0;
    if (HandlerNow(SIGWINCH) != ForeignHandler) code |= 1;
    if (HandlerNow(SIGTERM) != ForeignHandler) code |= 2;
    for (int sig : {SIGCONT, SIGHUP, SIGINT}) {
      if (HandlerNow(sig) != SIG_DFL) code |= 4;
    }
    return code;
  });
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
}

volatile sig_atomic_t gBroke = 0;
void OnBreak() { gBroke = 1; }

void OtherBreak() {}

TEST(BreakKey, InstallingReturnsTheHandlerItReplaced) {
  BreakRemove();
  EXPECT_EQ(BreakInstall(OnBreak), nullptr);
  EXPECT_EQ(BreakInstall(OtherBreak), &OnBreak);
  EXPECT_EQ(CurrentBreakHandler(), &OtherBreak);
  // Putting the previous one back, as a caller with its own handler does.
  EXPECT_EQ(BreakInstall(OnBreak), &OtherBreak);
  EXPECT_EQ(CurrentBreakHandler(), &OnBreak);
  BreakRemove();
  EXPECT_EQ(CurrentBreakHandler(), nullptr);
}

TEST(TerminalSignals, BreakThatComesAgainBeforeTheLoopTookItEndsTheProgram) {
  // A program held in a call that does not return never takes the first
  // break; the second ends it, with the terminal restored.
  ExpectEndedBy(RunChild([] { return ::raise(SIGINT) + ::raise(SIGINT); }), SIGINT);
}

TEST(TerminalSignals, EveryOtherEndingSignalDeletesThePartialFileWritesTheEndAndEndsAtOnce) {
  // TERM and HUP as every other: no waiting for the loop, which a long
  // file being copied would keep from its next turn.
  char tmpl[] = "/tmp/qz-partial-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string partial = std::string(tmpl) + "/BIG.DAT";
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF,
                  SIGABRT, SIGSEGV, SIGBUS, SIGSYS, SIGRTMIN + 2}) {
    SCOPED_TRACE(sig);
    { std::ofstream(partial) << "half"; }
    ExpectEndedBy(RunChild([&] {
                    SetPartialFile(partial);
                    return ::raise(sig);
                  }),
                  sig);
    EXPECT_FALSE(std::filesystem::exists(partial));
  }
  std::filesystem::remove_all(tmpl);
}

// Without a terminal the regime's first thing to undo is the copy's
// partial file: from it on, every ending signal deletes it first; before
// it, a signal ends the program as it would anyway, and SIGPIPE never
// does.
TEST(SignalRegime, WithoutATerminalThePartialFileAloneIsDeletedAtTheEnd) {
  char tmpl[] = "/tmp/qz-partial-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string partial = std::string(tmpl) + "/BIG.DAT";
  const auto endOfChild = [](const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      InstallSignalRegime();
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGSEGV, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(sig);
    { std::ofstream(partial) << "half"; }
    int status = endOfChild([&] {
      SetPartialFile(partial);
      ::raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(std::filesystem::exists(partial));
    // The sanitizers catch a fault for which no handler of the program's
    // own is set.
    if (sig == SIGSEGV) continue;
    { std::ofstream(partial) << "kept"; }
    status = endOfChild([&] { ::raise(sig); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(std::filesystem::exists(partial)) << "no partial file was set";
  }
  const int status = endOfChild([] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(2);
    ::close(fds[0]);
    ::_exit(::write(fds[1], "x", 1) < 0 && errno == EPIPE ? 0 : 3);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::filesystem::remove_all(tmpl);
}

TEST(TerminalSignals, BreakAndJobControlOnlySetFlags) {
  const ChildEnd end = RunChild([] {
    ::raise(SIGWINCH);
    int code = TakePendingSignals() == kSigWinch ? 0 : 1;
    BreakInstall(OnBreak);
    ::raise(SIGINT);
    if (!gBroke || TakePendingSignals() != 0) code |= 2;
    BreakRemove();
    ::raise(SIGINT);
    if (TakePendingSignals() != kSigInt) code |= 4;
    RemoveTerminalSignals();
    return code;
  });
  EXPECT_EQ(end.written, "") << "nothing written to the terminal";
  ASSERT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
}

}  // namespace
}  // namespace qz::platform
