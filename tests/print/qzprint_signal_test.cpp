// qzprint on a terminal, in tmux with a server of its own, from a bash
// script that keeps the terminal's mode before and after: the signals that
// end it leave the terminal as it was found, a broken pipe ends nothing,
// and job control finds the terminal in the right mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"

namespace qz {
namespace {

using test::TmuxSession;

const std::string kPrompt = "Weiter drucken (J/N)?";
const std::string kInit = "\x1B@";
const std::string kReinit = "\x1B" "E";

// The printed page of a sheet whose only line is "eins".
std::string Page() {
  std::string out;
  for (int r = 1; r <= 22; ++r) out += std::string(r == 1 ? "eins" : "") + std::string(r == 1 ? 71 : 75, ' ') + "\r\n";
  return out + "\x0C";
}

class QzprintOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A.KLK", "B.KLK", "C.KLK"}) dir.Write(name, "T\r\neins\r\n");
    dir.Write("QZ.PDF", "INIT1 27 64\r\nREINIT 27 69\r\n");
  }
  // Runs `body` in bash after the terminal's mode is kept in "before";
  // "$QZPRINT" runs the program, writing its pid to "pid" first. An
  // interactive shell has job control as a user's has: its jobs get the
  // terminal's stop signals with their default action.
  std::unique_ptr<TmuxSession> Start(const std::string& body, bool interactive = false) {
    dir.Write("qzprint.sh", "echo $$ > pid.part; mv pid.part pid; exec " + test::ShellQuote(test::BinPath("qzprint")) +
                                " \"$@\"\n");
    dir.Write("run.sh", "stty -g > before\nQZPRINT='sh qzprint.sh'\n" + body +
                            "\nstty -g > after.part; mv after.part after\nexec sleep 600\n");
    std::vector<std::string> bash = {"/bin/bash", "--norc", "--noprofile"};
    if (interactive) bash.push_back("-i");
    bash.push_back(dir / "run.sh");
    return std::make_unique<TmuxSession>(bash,
                                         test::Env{{"QZ_DRIVE_C", dir.Path()}, {"QZ_LPT1", dir / "out.prn"}},
                                         dir.Path());
  }
  // Brings up the prompt: a key typed ahead, found before the first header.
  static void ToThePrompt(TmuxSession& s) {
    ASSERT_TRUE(s.WaitFor("READY")) << s.Capture();
    s.SendKeys({"go", "Enter", "x"});
    ASSERT_TRUE(s.WaitFor(kPrompt)) << s.Capture();
  }
  int Pid() {
    EXPECT_TRUE(test::WaitForFile(dir, "pid"));
    const std::string text = dir.Exists("pid") ? dir.Read("pid") : "";
    const int pid = text.empty() ? -1 : std::stoi(text);
    EXPECT_GT(pid, 1);
    return pid;
  }
  void ExpectModeAsBefore() {
    ASSERT_TRUE(test::WaitForFile(dir, "after"));
    EXPECT_EQ(dir.Read("after"), dir.Read("before"));
  }
  test::TempDir dir;
};

TEST_F(QzprintOnATerminal, EndingSignalAtThePromptRestoresTheModeAndEndsAsTheSignal) {
  for (int sig : {SIGSEGV, SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR2, SIGRTMIN}) {
    SCOPED_TRACE(sig);
    for (const char* f : {"pid", "after"}) ::unlink((dir / f).c_str());
    auto s = Start("echo READY; read -r go\n$QZPRINT A\necho \"EXIT $?\"");
    ToThePrompt(*s);
    const int pid = Pid();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, sig), 0);
    ASSERT_TRUE(s->WaitFor("EXIT ")) << s->Capture();
    EXPECT_NE(s->Capture().find("EXIT " + std::to_string(128 + sig)), std::string::npos) << s->Capture();
    ExpectModeAsBefore();
  }
}

TEST_F(QzprintOnATerminal, CtrlBackslashAtThePromptIsAKeyAndNoQuitSignal) {
  auto s = Start("echo READY; read -r go\n$QZPRINT '*'\necho \"EXIT $?\"");
  ToThePrompt(*s);
  s->SendBytes("\x1C");  // neither J nor N: the prompt waits on
  s->SendKeys({"j"});
  ASSERT_TRUE(s->WaitFor("EXIT ")) << s->Capture();
  EXPECT_NE(s->Capture().find("EXIT 0"), std::string::npos) << s->Capture();
  EXPECT_EQ(dir.Read("out.prn"), kInit + Page() + Page() + Page() + kReinit);
  ExpectModeAsBefore();
}

TEST_F(QzprintOnATerminal, BrokenPipeEndsNothing) {
  // Sent at the prompt: the run goes on after "J".
  auto s = Start("echo READY; read -r go\n$QZPRINT '*'\necho \"EXIT $?\"");
  ToThePrompt(*s);
  const int pid = Pid();
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGPIPE), 0);
  s->SendKeys({"j"});
  ASSERT_TRUE(s->WaitFor("EXIT ")) << s->Capture();
  EXPECT_NE(s->Capture().find("EXIT 0"), std::string::npos) << s->Capture();
  EXPECT_EQ(dir.Read("out.prn"), kInit + Page() + Page() + Page() + kReinit);
  ExpectModeAsBefore();
}

TEST_F(QzprintOnATerminal, ScreenLinesWithoutAReaderAreDroppedAndEverySheetIsPrinted) {
  // Standard output is a fifo whose only reader has gone before the first
  // line, as `qzprint '*' | head -1` is after the banner.
  auto s = Start("mkfifo screen; exec 4<>screen 5>screen 4<&-\n$QZPRINT '*' >&5\necho \"EXIT $?\"");
  ASSERT_TRUE(s->WaitFor("EXIT ")) << s->Capture();
  EXPECT_NE(s->Capture().find("EXIT 0"), std::string::npos) << s->Capture();
  EXPECT_EQ(dir.Read("out.prn"), kInit + Page() + Page() + Page() + kReinit);
  ExpectModeAsBefore();
}

TEST_F(QzprintOnATerminal, StopAtThePromptThenForegroundTakesKeysWithoutEchoOrEnter) {
  // As an interactive shell does, the script puts its own mode back while
  // the program is stopped; the continue must set the program's again.
  auto s = Start("echo READY; read -r go\n$QZPRINT '*'\necho \"STOPPED $?\"\n"
                 "stty -g > stopped.part; mv stopped.part stopped\nstty \"$(cat before)\"\nfg\necho \"EXIT $?\"",
                 true);
  ToThePrompt(*s);
  (void)Pid();
  s->SendKeys({"C-z"});
  ASSERT_TRUE(s->WaitFor("STOPPED 148")) << s->Capture();
  ASSERT_TRUE(test::WaitForFile(dir, "stopped"));
  EXPECT_EQ(dir.Read("stopped"), dir.Read("before")) << "the stop gives the terminal back as it was found";
  s->SendKeys({"j"});
  ASSERT_TRUE(s->WaitFor("EXIT ", 10000)) << "one key, without Enter, answers the prompt:\n" << s->Capture();
  const std::string screen = s->Capture();
  EXPECT_NE(screen.find("EXIT 0"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\nj\n"), std::string::npos) << "the key is not echoed:\n" << screen;
  EXPECT_EQ(dir.Read("out.prn"), kInit + Page() + Page() + Page() + kReinit);
  ExpectModeAsBefore();
}

TEST_F(QzprintOnATerminal, StartedInTheBackgroundIsNotStopped) {
  auto s = Start("$QZPRINT '*' > screen.txt &\nwait $!\necho \"BACKGROUND $?\"", true);
  ASSERT_TRUE(s->WaitFor("BACKGROUND ", 10000)) << s->Capture();
  EXPECT_NE(s->Capture().find("BACKGROUND 0"), std::string::npos) << s->Capture();
  EXPECT_EQ(dir.Read("out.prn"), kInit + Page() + Page() + Page() + kReinit);
  ExpectModeAsBefore();
}

}  // namespace
}  // namespace qz
