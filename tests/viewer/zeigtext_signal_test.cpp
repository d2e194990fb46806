// zeigtext ended by a signal, in tmux with a server of its own: every
// signal whose default action ends the program leaves the terminal as it
// was found (main screen, cursor shown, no mouse reports, the mode), and
// a broken pipe ends nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"

namespace qz {
namespace {

using test::TmuxSession;

class ZeigtextSignals : public ::testing::Test {
 protected:
  // zeigtext on `name` (by default a file of three lines, whose last line
  // it waits for), its pid in "pid", from a shell that keeps the
  // terminal's mode before and after and shows the exit status.
  std::unique_ptr<TmuxSession> Start(const std::string& name = "T3.TXT") {
    for (const char* f : {"pid", "after"}) ::unlink((dir / f).c_str());
    dir.Write("T3.TXT", "Zeile 1\r\nZeile 2\r\nZeile 3\r\n");
    dir.Write("zeigtext.sh", "echo $$ > pid.part; mv pid.part pid; exec " +
                                 test::ShellQuote(test::BinPath("zeigtext")) + " \"$@\"\n");
    dir.Write("run.sh", "ulimit -c 0\nstty -g > before\nsh zeigtext.sh " + name + "\necho \"EXIT $?\"\n"
                        "stty -g > after.part; mv after.part after\nexec sleep 600\n");
    auto s = std::make_unique<TmuxSession>(std::vector<std::string>{"/bin/bash", "--norc", dir / "run.sh"},
                                           test::Env{{"QZ_DRIVE_C", dir.Path()}}, dir.Path());
    if (name == "T3.TXT") {
      EXPECT_TRUE(s->WaitFor("Zeile 3")) << s->Capture();
    }
    return s;
  }
  int Pid() {
    EXPECT_TRUE(test::WaitForFile(dir, "pid"));
    const std::string text = dir.Exists("pid") ? dir.Read("pid") : "";
    return text.empty() ? -1 : std::stoi(text);
  }
  // The program has ended with `status`, the terminal as it was found.
  void ExpectEnded(TmuxSession& s, int status) {
    ASSERT_TRUE(s.WaitFor("EXIT ")) << s.Capture();
    EXPECT_NE(s.Capture().find("EXIT " + std::to_string(status)), std::string::npos) << s.Capture();
    // Main screen, cursor shown, no mouse reports.
    EXPECT_EQ(s.Tmux({"display-message", "-p", "-t", "t", "#{alternate_on} #{cursor_flag} #{mouse_any_flag}"}),
              "0 1 0\n");
    ASSERT_TRUE(test::WaitForFile(dir, "after"));
    EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  }
  test::TempDir dir;
};

TEST_F(ZeigtextSignals, EndingSignalsRestoreTheTerminalAndLeaveTheRowsOfTheScreen) {
  // The banner and the file's lines: the rows down to the cursor, which
  // stays below the last line the viewer wrote.
  const std::vector<std::string> rows = {"           ZEIGTEXT  Version 1.0  -  Textdateien am Bildschirm lesen",
                                         "Zeile 1", "Zeile 2", "Zeile 3"};
  // SIGINT: the break key typed.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV, SIGABRT, SIGUSR2, SIGXCPU, SIGVTALRM,
                  SIGRTMIN + 1}) {
    SCOPED_TRACE(sig);
    auto s = Start();
    const int pid = Pid();
    ASSERT_GT(pid, 1);
    if (sig == SIGINT) {
      s->SendKeys({"C-c"});
    } else {
      ASSERT_EQ(::kill(pid, sig), 0);
    }
    ExpectEnded(*s, 128 + sig);
    const auto lines = test::Lines(s->Capture());
    ASSERT_GE(lines.size(), rows.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(rows.size())), rows);
  }
}

TEST_F(ZeigtextSignals, CtrlBackslashIsAKeyAndNoQuitSignal) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  dir.Write("T30.TXT", text);
  auto s = Start("T30.TXT");
  ASSERT_TRUE(s->WaitFor("Zeile 22")) << s->Capture();
  // Ctrl-\ does nothing; the key after it is taken.
  s->SendBytes("\x1C");
  s->SendKeys({"Down"});
  ASSERT_TRUE(s->WaitFor("Zeile 23")) << s->Capture();
  s->SendKeys({"Escape"});
  ExpectEnded(*s, 0);
}

TEST_F(ZeigtextSignals, BrokenPipeEndsNothing) {
  auto s = Start();
  const int pid = Pid();
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGPIPE), 0);
  s->SendKeys({"Escape"});
  ExpectEnded(*s, 0);
}

TEST_F(ZeigtextSignals, FifoIsRefusedAtOnceInsteadOfHangingInItsOpening) {
  // Opening a fifo that nobody writes would wait for ever, where no key
  // and no signal could end it: it is no file that can be read.
  ASSERT_EQ(::mkfifo((dir / "PIPE.TXT").c_str(), 0666), 0);
  auto s = Start("PIPE.TXT");
  ASSERT_TRUE(s->WaitFor("Fehler : Datei darf nicht gelesen werden!")) << s->Capture();
  ExpectEnded(*s, 0);
}

}  // namespace
}  // namespace qz
