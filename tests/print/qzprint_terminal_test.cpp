// qzprint with a real terminal on standard input, in tmux: keys are read
// without echo while it prints, and the terminal is as it was afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tmux_session.h"

namespace qz {
namespace {

// A named pipe that holds a printer command back until the test opens it:
// held open for reading and writing, so that the command's reading end
// opens at once and its read waits for the line the test writes.
class Gate {
 public:
  explicit Gate(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~Gate() {
    Open();
    if (fd_ >= 0) ::close(fd_);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  bool Ready() const { return fd_ >= 0; }
  void Open() {
    if (fd_ >= 0 && !opened_) opened_ = ::write(fd_, "go\n", 3) == 3;
  }

 private:
  int fd_ = -1;
  bool opened_ = false;
};

TEST(QzprintTerminal, KeyDuringPrintingAsksAndNoEndsTheRun) {
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  // Enough sheets to fill the pipe to the printer command, which reads
  // nothing until the gate opens: qzprint waits in its writes, so the key
  // is there while it prints.
  for (int i = 0; i < 150; ++i) dir.Write("c/S" + std::to_string(100 + i) + ".KLK", "T\r\nZeile [1]\r\n");
  dir.Write("c/QZ.PDF", "INIT1 65\r\nREINIT 90\r\n");
  Gate gate(dir / "gate");
  ASSERT_TRUE(gate.Ready());
  const test::Env env = {{"QZ_DRIVE_C", dir / "c"},
                         {"QZ_LPT1", "|read go < '" + (dir / "gate") + "'; cat > '" + (dir / "out.prn") + "'"}};
  const std::string script = "'" + test::BinPath("qzprint") + "' '*'; echo \"rc=$?\"; " +
                             "stty -a | grep -o -- '-\\?echo ' | head -1; exec sleep 600";
  test::TmuxSession s({"/bin/bash", "-c", script}, env, dir / "c");
  ASSERT_TRUE(s.WaitFor(".KLK  --> wird gedruckt")) << s.Capture();
  s.SendKeys({"x"});
  gate.Open();
  ASSERT_TRUE(s.WaitFor("Weiter drucken (J/N)?")) << s.Capture();
  EXPECT_EQ(s.Capture().find("(J/N)?x"), std::string::npos) << "keys are not echoed";
  s.SendKeys({"n"});
  ASSERT_TRUE(s.WaitFor("rc=0")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("rc=0\necho")) << "echo is on again:\n" << s.Capture();
  const std::string printed = dir.Read("out.prn");
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(printed.front(), 'A');
  EXPECT_EQ(printed.back(), 'Z') << "N sends the reset codes";
  EXPECT_LT(printed.size(), 150u * 1700u) << "the run stopped before the last sheet";
}

// The prompt's answer is a key typed after the prompt is on the screen,
// and the answer ends the prompt's line: J goes on with the next sheet's
// line below it, N ends the run with the shell's next output below it.
TEST(QzprintTerminal, KeysTypedAfterThePromptAreItsAnswerAndEndItsLine) {
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  for (int i = 0; i < 150; ++i) dir.Write("c/S" + std::to_string(100 + i) + ".KLK", "T\r\nZeile [1]\r\n");
  dir.Write("c/QZ.PDF", "INIT1 65\r\nREINIT 90\r\n");
  // The printer command reads nothing before the first gate opens, and
  // stops reading again after 64 KB until the second does: each time the
  // program waits in its writes with the key there.
  Gate first(dir / "gate1");
  Gate second(dir / "gate2");
  ASSERT_TRUE(first.Ready() && second.Ready());
  const std::string out = dir / "out.prn";
  const test::Env env = {{"QZ_DRIVE_C", dir / "c"},
                         {"QZ_LPT1", "|read go < '" + (dir / "gate1") + "'; head -c 65536 > '" + out +
                                         "'; read go < '" + (dir / "gate2") + "'; cat >> '" + out + "'"}};
  const std::string script = "'" + test::BinPath("qzprint") + "' '*'; echo \"rc=$?\"; exec sleep 600";
  test::TmuxSession s({"/bin/bash", "-c", script}, env, dir / "c");
  // The lines scroll on after J: the pane is read with its history.
  const auto history = [&] { return s.Tmux({"capture-pane", "-p", "-S", "-", "-t", "t"}); };
  const auto shows = [&](const std::string& text, std::size_t times = 1) {
    return test::WaitUntil([&] {
      const std::string seen = history();
      std::size_t n = 0;
      for (auto at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) ++n;
      return n >= times;
    });
  };
  const std::string prompt = "Weiter drucken (J/N)?";
  ASSERT_TRUE(s.WaitFor(".KLK  --> wird gedruckt")) << s.Capture();
  s.SendKeys({"x"});
  first.Open();
  ASSERT_TRUE(shows(prompt)) << history();
  s.SendKeys({"J"});
  ASSERT_TRUE(shows(prompt + "\nC:\\S")) << "the next sheet's line below the prompt:\n" << history();
  s.SendKeys({"x"});
  second.Open();
  ASSERT_TRUE(shows(prompt, 2)) << history();
  s.SendKeys({"N"});
  ASSERT_TRUE(shows(prompt + "\nrc=0")) << history();
  const std::string printed = dir.Read("out.prn");
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(printed.back(), 'Z') << "N sends the reset codes";
}

}  // namespace
}  // namespace qz
