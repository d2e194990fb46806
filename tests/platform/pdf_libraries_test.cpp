// Only the virtual printer loads the PDF libraries: qzprint printing to a
// file or a command, qzprint on a PDF port itself, and zeigtext run without
// cairo, fontconfig or X11 in memory, read from /proc/PID/maps while each
// waits for a key.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "poppler_tools.h"
#include "test_support.h"
#include "tmux_session.h"

extern char** environ;

namespace qz {
namespace {

const char* const kPdfLibraries[] = {"libcairo", "libfontconfig", "libX11", "libfreetype"};

std::string Maps(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/maps");
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> PdfLibrariesIn(const std::string& maps) {
  std::vector<std::string> found;
  for (const char* lib : kPdfLibraries) {
    if (maps.find(std::string("/") + lib) != std::string::npos) found.emplace_back(lib);
  }
  return found;
}

// qzprint with a key waiting on its standard input, so that it stops at
// the continue prompt until it is answered.
class WaitingQzprint {
 public:
  WaitingQzprint(const test::TempDir& dir, const std::string& port) {
    dir.Write("c/A.KLK", "A\r\neins\r\n");
    dir.Write("c/QZ.HDF", "@DD\r\n@HH\r\nKopf\r\n");
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    // The key is there before the program starts: its first test finds it.
    if (::write(in[1], "x", 1) != 1) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, (dir / "c").c_str());
    std::vector<std::string> env = {"QZ_DRIVE_C=" + dir / "c", "QZ_LPT1=" + port, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = test::BinPath("qzprint");
    std::string arg = "A";
    char* argv[] = {program.data(), arg.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    keys_ = in[1];
    screen_ = out[0];
  }
  ~WaitingQzprint() {
    if (keys_ >= 0) ::close(keys_);
    if (screen_ >= 0) ::close(screen_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // Reads its standard output until `text` has come; false at its end.
  bool WaitFor(const std::string& text, std::size_t times = 1) {
    char buf[512];
    const auto count = [&] {
      std::size_t n = 0;
      for (auto at = seen_.find(text); at != std::string::npos; at = seen_.find(text, at + 1)) ++n;
      return n;
    };
    while (count() < times) {
      pollfd p{screen_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      const ssize_t n = ::read(screen_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // The printer is opened with the sheet's first bytes, after the first
  // look at the keys: J goes on, and the next key stops the run again
  // once the header is out.
  bool PastTheHeader() {
    return ::write(keys_, "Jx", 2) == 2 && WaitFor("Weiter drucken (J/N)?", 2);
  }
  // Answers N and waits for the end: its exit status.
  int Stop() {
    if (::write(keys_, "N", 1) != 1) return -1;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  int screen_ = -1;
  std::string seen_;
};

// The processes started by `pid`.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; f >> child;) children.push_back(child);
  return children;
}

TEST(PdfLibraries, QzprintPrintingToAFileOrACommandHasNone) {
  for (const std::string& port : {std::string("lpt1.prn"), std::string("|cat > /dev/null")}) {
    SCOPED_TRACE(port);
    test::TempDir dir;
    WaitingQzprint qzprint(dir, port[0] == '|' ? port : dir / port);
    ASSERT_GT(qzprint.Pid(), 0);
    ASSERT_TRUE(qzprint.WaitFor("Weiter drucken (J/N)?"));
    const std::string maps = Maps(qzprint.Pid());
    ASSERT_NE(maps.find("/libc.so"), std::string::npos) << "the maps show the libraries loaded";
    EXPECT_EQ(PdfLibrariesIn(maps), std::vector<std::string>{});
    EXPECT_EQ(qzprint.Stop(), 0);
  }
}

TEST(PdfLibraries, OnAPdfPortOnlyThePrinterProgramHasThem) {
  test::TempDir dir;
  WaitingQzprint qzprint(dir, "pdf:" + dir / "out.pdf");
  ASSERT_GT(qzprint.Pid(), 0);
  ASSERT_TRUE(qzprint.WaitFor("Weiter drucken (J/N)?"));
  ASSERT_TRUE(qzprint.PastTheHeader());
  EXPECT_EQ(PdfLibrariesIn(Maps(qzprint.Pid())), std::vector<std::string>{});
  const std::vector<pid_t> children = Children(qzprint.Pid());
  ASSERT_EQ(children.size(), 1u) << "the virtual printer";
  // It draws its first page only once a page is done, so it may not have
  // loaded them yet: what it is linked with shows in its executable.
  const std::string printer = test::Shell("ldd '" + test::BinPath("qz-pdf-printer") + "'");
  EXPECT_NE(printer.find("libcairo"), std::string::npos);
  EXPECT_EQ(qzprint.Stop(), 0);
}

TEST(PdfLibraries, ZeigtextHasNone) {
  test::TempDir dir;
  dir.Write("c/ZEIGTEXT.TEX", "Hilfe\r\n");
  test::TmuxSession tmux({test::BinPath("zeigtext")}, {{"QZ_DRIVE_C", dir / "c"}}, dir / "c");
  ASSERT_TRUE(tmux.WaitFor("Hilfe"));
  const int pid = tmux.Pid();
  ASSERT_GT(pid, 0);
  const std::string maps = Maps(pid);
  ASSERT_NE(maps.find("/libc.so"), std::string::npos);
  EXPECT_EQ(PdfLibrariesIn(maps), std::vector<std::string>{});
}

}  // namespace
}  // namespace qz
