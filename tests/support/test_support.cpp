/*
 * Gives tests a temporary directory, a host context and a way to run a program with piped input,
 * captured output and a limited environment. RunProgram sends its input steps as the output they
 * wait for arrives, and gathers both output streams until they close or the deadline passes. The
 * waits for files go through WaitUntil, which polls a condition, and WriteWhole makes a file
 * appear under its name only when complete. SysFault swaps system calls for replacements that read
 * one global fault, so a second one would overwrite the first.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/host/dos/dir_cache.h"
#include "platform/host/frame/host.h"
#include "platform/host/sys/sys_io.h"

namespace qz::test {

namespace fs = std::filesystem;

// The texts the user reads are written in the locale's character set; the
// tests read them in UTF-8, whatever locale the machine that runs them has
// (none at all is the C locale, ASCII). A test about another set names its
// locale for the program it runs.
[[maybe_unused]] const bool kUtf8Locale = ::setenv("LC_ALL", "C.UTF-8", 1) == 0;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "qztest.XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders of a test must not stay behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only at the next increment, so a locked folder is opened up
    // just before it is listed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& rel, const std::string& bytes) const {
  const fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& rel) const {
  std::ifstream f(fs::path(path_) / rel, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& rel) const { return fs::exists(fs::path(path_) / rel); }

bool TempDir::WaitFor(const std::string& rel, int timeoutMs) const {
  return WaitUntil([&] { return Exists(rel); }, timeoutMs);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // One more look at the deadline, so a state reached during the last sleep still counts.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string WriteWhole(const std::string& command, const std::string& file) {
  // The temporary name lies in the same folder, which makes mv a plain rename; && leaves the final
  // name absent when the command fails.
  return "{ " + command + "; } > '" + file + ".part' && mv '" + file + ".part' '" + file + "'";
}

void TempDir::MakeDir(const std::string& rel) const { fs::create_directories(fs::path(path_) / rel); }

void UseHost(const Env& env, const std::string& cwd) {
  // The lookup holds its own copy of env, so it still works once the caller's map is gone.
  platform::InitHost(
      [env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      cwd, [](const std::string&) {});
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool WaitForFile(const TempDir& dir, const std::string& rel, int timeoutMs) { return dir.WaitFor(rel, timeoutMs); }

std::string BinPath(const std::string& program) { return std::string(QZ_BIN_DIR) + "/" + program; }

std::string MissingTool(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (std::system(("command -v " + ShellQuote(tool) + " >/dev/null 2>&1").c_str()) != 0) return tool;
  }
  return {};
}

std::optional<std::string> MakeGermanLocale(const TempDir& dir, const std::string& charmap, std::string& why) {
  const std::string locpath = dir / "locales", locale = "de_DE." + charmap;
  const std::string make = "mkdir -p " + ShellQuote(locpath) + " && localedef -i de_DE -f " + charmap + " " +
                           ShellQuote(locpath + "/" + locale) + " >/dev/null 2>&1";
  const int rc = std::system(make.c_str());
  // The folder decides, not the status: a nonzero status with the locale in place still counts as
  // made.
  if (fs::is_directory(locpath + "/" + locale)) return locpath;
  why = locale + " (localedef could not make it, status " + std::to_string(rc) +
        "; scripts/deps.sh test installs locales)";
  return std::nullopt;
}

std::string Content(int seed, std::size_t size) {
  std::string s(size, '\0');
  unsigned v = static_cast<unsigned>(seed) * 2654435761u + 1;
  for (auto& c : s) {
    v = v * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after short periods.
    // Seed 0 starts from 1, steps to 1103527590 and gives 0xC6 as its first byte.
    c = static_cast<char>(v >> 16);
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // Text ending in a newline adds no empty last line, while empty lines inside are kept: "a\n\nb"
  // gives three lines.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const Env& env,
                     const std::string& cwd, const std::vector<InputStep>& input, int timeoutSeconds) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  // A name with a slash is run as it stands, as tmux is; a bare name is looked up in the build's
  // program folder.
  const std::string path = program.find('/') == std::string::npos ? BinPath(program) : program;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  if (env.find("PATH") == env.end()) envStrings.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  envStrings.push_back("LC_ALL=C.UTF-8");
  // No settings file of the machine's, unless the test is about them.
  if (env.count("QZ_CONFIG") + env.count("HOME") + env.count("XDG_CONFIG_HOME") == 0) {
    envStrings.push_back("QZ_CONFIG=");
  }
  ::signal(SIGPIPE, SIG_IGN);
  RunResult result;
  std::size_t step = 0;
  auto feed = [&] {
    auto shown = [&](const InputStep& s) {
      int count = 0;
      // Counts from the start of all output so far, without overlaps. Two steps waiting for the
      // same prompt would both fire at its first appearance; the second needs times = 2.
      for (auto at = result.out.find(s.after); at != std::string::npos && count < s.times;
           at = result.out.find(s.after, at + s.after.size())) {
        ++count;
      }
      return count >= s.times;
    };
    while (step < input.size() && (input[step].after.empty() || shown(input[step]))) {
      const std::string& data = input[step].data;
      // A failed write is dropped: the program may end without reading its input, and with SIGPIPE
      // ignored that shows up only as an error here.
      if (!data.empty() && ::write(in[1], data.data(), data.size()) < 0) {
      }
      ++step;
    }
    if (step == input.size() && in[1] >= 0) {
      ::close(in[1]);
      // Marks the end as closed, so that later calls and the cleanup after the loop do not close a
      // reused descriptor.
      in[1] = -1;
    }
  };
  // What is to be typed at once is in the pipe before the program starts,
  // so that no start-up race decides where it is read.
  feed();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child must drop its own copy of the write end of standard input, or it would never see
    // end of file there.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    // poll skips a negative descriptor, so a stream that has ended no longer wakes the loop.
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    // Wakes at least every 100 ms, so the deadline is noticed even when the program prints
    // nothing.
    const int rc = ::poll(fds, 2, 100);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (rc <= 0) continue;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      // A closed pipe can report POLLHUP without POLLIN; the read then returns 0 and marks the
      // stream as ended.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
    // Output just read may be what the next step waits for.
    feed();
  }
  if (in[1] >= 0) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program still running at the deadline gets SIGKILL and reports 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

struct Fault {
  FaultAt at = FaultAt::kStat;
  std::string path;
  ino_t inode = 0;
  int err = 0;
};
// The replacement calls keep the signatures of the real ones, so the fault can reach them only
// through a global.
Fault gFault;

// A look at the entry, followed (stat) or not (lstat).
template <int (*Look)(const char*, struct stat*)>
int FaultyLook(const char* path, struct stat* st) {
  // Compares the text of the path, so the fault must be given exactly as the program spells it.
  if (gFault.path == path) {
    errno = gFault.err;
    return -1;
  }
  return Look(path, st);
}

DIR* FaultyOpenDir(const char* path) {
  if (gFault.path == path) {
    errno = gFault.err;
    return nullptr;
  }
  return ::opendir(path);
}

dirent* FaultyReadDir(DIR* dir) {
  struct stat st {};
  // readdir receives no path, so the directory is recognised by its inode. A null result with
  // errno set means an error; a plain end leaves errno alone.
  if (::fstat(::dirfd(dir), &st) == 0 && st.st_ino == gFault.inode) {
    errno = gFault.err;
    return nullptr;
  }
  return ::readdir(dir);
}

}  // namespace

SysFault::SysFault(FaultAt at, const std::string& hostPath, int err) {
  struct stat st {};
  // The inode is taken with the real stat, before any call is replaced; it is 0 when the path does
  // not exist.
  gFault = Fault{at, hostPath, ::stat(hostPath.c_str(), &st) == 0 ? st.st_ino : 0, err};
  switch (at) {
    case FaultAt::kStat:
      sys_->stat = &FaultyLook<::stat>;
      sys_->lstat = &FaultyLook<::lstat>;
      break;
    case FaultAt::kOpenDir: sys_->opendir = &FaultyOpenDir; break;
    case FaultAt::kReadDir: sys_->readdir = &FaultyReadDir; break;
  }
  // What was read before the fault is read again.
  platform::ForgetAllListings();
}

// Drops listings read under the fault. The member sys_ is destroyed after this body, and the real
// calls return with it.
SysFault::~SysFault() { platform::ForgetAllListings(); }

}  // namespace qz::test
