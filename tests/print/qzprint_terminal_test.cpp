// qzprint with a real terminal on standard input, in tmux: keys are read
// without echo while it prints, and the terminal is as it was afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "test_support.h"

namespace qz {
namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool WaitFor(const std::string& session, const std::string& text, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Shell("tmux capture-pane -p -t " + session).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(QzprintTerminal, KeyDuringPrintingAsksAndNoEndsTheRun) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  // Enough sheets to fill the pipe to the printer command, which only
  // starts reading after a pause: the key arrives while qzprint prints.
  for (int i = 0; i < 150; ++i) dir.Write("c/S" + std::to_string(100 + i) + ".KLK", "T\r\nZeile [1]\r\n");
  dir.Write("c/QZ.PDF", "INIT1 65\r\nREINIT 90\r\n");
  const std::string session = "qzp" + std::to_string(::getpid());
  const std::string script = dir / "run.sh";
  std::ofstream(script) << "cd '" << (dir / "c") << "'\n"
                        << "export QZ_DRIVE_C='" << (dir / "c") << "'\n"
                        << "export QZ_LPT1='|sleep 2; cat > " << (dir / "out.prn") << "'\n"
                        << "'" << test::BinPath("qzprint") << "' '*'\n"
                        << "echo \"rc=$?\"; stty -a | grep -o -- '-\\?echo ' | head -1; sleep 60\n";
  Shell("tmux new-session -d -x 80 -y 25 -s " + session + " 'bash " + script + "'");
  struct KillSession {
    std::string name;
    ~KillSession() { Shell("tmux kill-session -t " + name + " 2>/dev/null"); }
  } guard{session};
  ASSERT_TRUE(WaitFor(session, ".KLK  --> wird gedruckt"));
  Shell("tmux send-keys -t " + session + " x");
  ASSERT_TRUE(WaitFor(session, "Weiter drucken (J/N)?"));
  const std::string atPrompt = Shell("tmux capture-pane -p -t " + session);
  EXPECT_EQ(atPrompt.find("(J/N)?x"), std::string::npos) << "keys are not echoed";
  Shell("tmux send-keys -t " + session + " n");
  ASSERT_TRUE(WaitFor(session, "rc=0"));
  const std::string after = Shell("tmux capture-pane -p -t " + session);
  EXPECT_NE(after.find("rc=0\necho"), std::string::npos) << "echo is on again:\n" << after;
  const std::string printed = dir.Read("out.prn");
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(printed.front(), 'A');
  EXPECT_EQ(printed.back(), 'Z') << "N sends the reset codes";
  EXPECT_LT(printed.size(), 150u * 1700u) << "the run stopped before the last sheet";
}

}  // namespace
}  // namespace qz
