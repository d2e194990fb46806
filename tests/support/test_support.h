// Shared helpers of the tests: temporary drive folders, the host context
// built from a test's own settings, and programs run as a user runs them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/sys/sys_io.h"

namespace qz::test {

// How long a test waits for a state another process must reach: long
// enough for a loaded two-core machine, only ever used up by a test that
// has gone wrong.
inline constexpr int kWaitMs = 30000;

// Polls until `done` holds; false when `timeoutMs` passed first. Tests wait
// for states (a screen, a file renamed into place, a line of output) this
// way, never for a time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// A shell command line that writes the output of `command` into `file`
// whole: into a temporary name first, renamed once complete, so that a
// test that waits for `file` never reads it half-written.
std::string WriteWhole(const std::string& command, const std::string& file);

// A temporary host directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Host path of a file or folder inside (relative, "/" separated).
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes `bytes` to a file inside, creating its folders.
  void Write(const std::string& rel, const std::string& bytes) const;
  std::string Read(const std::string& rel) const;
  bool Exists(const std::string& rel) const;
  // Waits until the file exists (another process renames it into place).
  bool WaitFor(const std::string& rel, int timeoutMs = kWaitMs) const;
  void MakeDir(const std::string& rel) const;

 private:
  std::string path_;
};

using Env = std::map<std::string, std::string>;

// Builds the platform's host context from `env` alone, as if the program
// had started in host directory `cwd`.
void UseHost(const Env& env, const std::string& cwd);

// What a finished program left.
struct RunResult {
  int exitCode = -1;  // 128 + signal when it was killed
  std::string out;
  std::string err;
};

// Feeds standard input piece by piece: each piece is written once standard
// output holds `after` (empty: at once), `times` times over.
struct InputStep {
  std::string after;
  std::string data;
  int times = 1;
};

// Runs a program of build/bin with `args` in host directory `cwd`, with
// only `env` (plus PATH and a neutral locale; and an empty QZ_CONFIG, so no
// settings file is read, unless `env` sets QZ_CONFIG, HOME or
// XDG_CONFIG_HOME) as environment. Standard input
// is a pipe fed by `input` and closed after the last step. Ends it after
// `timeoutSeconds`.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const Env& env, const std::string& cwd,
                     const std::vector<InputStep>& input = {}, int timeoutSeconds = 30);

// Path of a program in build/bin.
std::string BinPath(const std::string& program);

// `s` quoted for the shell.
std::string ShellQuote(const std::string& s);

// Waits until file `rel` of `dir` exists (a script renames it into place
// once it is whole); false after `timeoutMs`.
bool WaitForFile(const TempDir& dir, const std::string& rel, int timeoutMs = 10000);

// The first of `tools` (programs on PATH) that is not installed, or empty:
// tests that make their media with Debian's tools skip with its name.
std::string MissingTool(const std::vector<std::string>& tools);

// Makes locale de_DE.`charmap` (ISO-8859-1, ...) with localedef in folder
// "locales" of `dir` and answers that folder, for LOCPATH; or, where
// localedef cannot make it, nothing, with the reason in `why`.
std::optional<std::string> MakeGermanLocale(const TempDir& dir, const std::string& charmap, std::string& why);

// `size` bytes that differ from seed to seed and from offset to offset,
// for files whose every byte a copy must keep.
std::string Content(int seed, std::size_t size);

// Splits text into lines at "\n" (a final line without one counts too).
std::vector<std::string> Lines(const std::string& text);

// What a failing disk does to the programs' looks at their folders, made
// through the system-call seam for as long as a SysFault lives: a look at
// (stat or lstat of) host path `hostPath`, or the opening or reading of host
// directory `hostPath`, fails with errno `err`. The real calls come back
// when it goes. One at a time.
enum class FaultAt { kStat, kOpenDir, kReadDir };
class SysFault {
 public:
  SysFault(FaultAt at, const std::string& hostPath, int err);
  ~SysFault();
  SysFault(const SysFault&) = delete;
  SysFault& operator=(const SysFault&) = delete;

 private:
  platform::ScopedSys sys_;
};

}  // namespace qz::test
