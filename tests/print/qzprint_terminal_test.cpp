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

}  // namespace
}  // namespace qz
