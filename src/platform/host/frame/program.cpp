#include "platform/host/frame/program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/host/frame/host.h"
#include "platform/host/frame/settings.h"
#include "platform/host/frame/settings_file.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/sys/signal_regime.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/user_text.h"
#include "platform/host/volume/medium.h"

namespace qz::platform {
namespace {

// The version of every program of the set: the project's version, given by
// the build.
constexpr std::string_view kVersion = QZ_VERSION;

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

// The arguments as the host gave them, for host paths.
std::vector<std::string>& HostArgs() {
  static std::vector<std::string> args;
  return args;
}

RunErrorHook gRunErrorHook = nullptr;
std::string gStartMedium;
FullScreenHooks gFullScreen;
void (*gSendGathered)() = nullptr;

std::vector<std::function<void()>>& ExitActions() {
  static std::vector<std::function<void()>> actions;
  return actions;
}

// Standard input, output and error closed by the caller would be handed
// out again by the next open, so that a printer file or a terminal became
// "standard output": each closed one is opened on /dev/null instead.
// One poll, which waits for nothing, marks each of them that is not open
// (POLLNVAL); should it fail, each is looked at on its own.
void OpenStandardDescriptors() {
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool polled = Sys().poll(standard, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool closed =
        polled ? (standard[fd].revents & POLLNVAL) != 0 : Sys().fcntl(fd, F_GETFD, 0) < 0 && errno == EBADF;
    if (!closed) continue;
    const int null = Sys().open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    if (null >= 0 && null != fd) {
      Sys().dup2(null, fd);
      Sys().close(null);
    }
  }
}

// Lines for standard error that wait for the end of the full screen.
std::vector<std::string>& PendingHints() {
  static std::vector<std::string> hints;
  return hints;
}

void WriteHints() {
  auto& hints = PendingHints();
  if (hints.empty()) return;
  if (gFullScreen.shown != nullptr && gFullScreen.shown()) gFullScreen.end();
  std::fflush(stdout);
  for (const std::string& line : hints) ReportOnStandardError(line);
  hints.clear();
}

// The reports of the settings, held back until all are made and then
// written in the order of the files and of their lines (those of the
// environment first, as they came): the loader checks the values setting
// by setting, after the files' own mistakes were found line by line.
class SettingsReports {
 public:
  explicit SettingsReports(std::vector<std::string> files) : files_(std::move(files)) {}

  Report Collector() {
    return [this](const std::string& line) { lines_.push_back({Place(line), lines_.size(), line}); };
  }

  void Write() {
    std::sort(lines_.begin(), lines_.end());
    for (const Line& l : lines_) ReportOnStandardError(l.text);
  }

 private:
  struct Line {
    std::pair<long, long> place;  // (file, line number); the environment is (-1, 0)
    std::size_t seq;
    std::string text;
    bool operator<(const Line& o) const { return std::tie(place, seq) < std::tie(o.place, o.seq); }
  };

  // Where a report points to: "FILE:N: ..." or "FILE: ...".
  std::pair<long, long> Place(const std::string& line) const {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const std::string& file = files_[i];
      if (line.size() <= file.size() || line.compare(0, file.size(), file) != 0 || line[file.size()] != ':') continue;
      const std::size_t digits = file.size() + 1;
      const std::size_t end = line.find_first_not_of("0123456789", digits);
      if (end == digits || end == std::string::npos || line[end] != ':') return {static_cast<long>(i), 0};
      long number = 0;
      std::from_chars(line.data() + digits, line.data() + end, number);
      return {static_cast<long>(i), number};
    }
    return {-1, 0};
  }

  std::vector<std::string> files_;
  std::vector<Line> lines_;
};

// The line that says what became of a host current directory that no
// drive holds.
std::string CwdOnNoDriveNote(const DriveMap& drives, const std::string& hostCwd) {
  const std::string where = "Das aktuelle Verzeichnis \"" + hostCwd + "\" liegt auf keinem Laufwerk";
  if (drives.PlacedLetter() != 0) return where + " und ist " + drives.PlacedLetter() + ":\\";
  return where + "; jeder Buchstabe ist vergeben, aktuell ist " + drives.CurrentDrive() + ":\\";
}

void RunExitActions() {
  auto& actions = ExitActions();
  while (!actions.empty()) {
    auto action = std::move(actions.back());
    actions.pop_back();
    action();
  }
  WriteHints();
}

}  // namespace

void ProgramInit(int argc, char** argv) {
  OpenStandardDescriptors();
  InstallSignalRegime();
  // What is wrong with a medium is said after the full screen has ended.
  SetMediumReport(HintAfterScreen);
  Args().clear();
  HostArgs().clear();
  for (int i = 0; i < argc; ++i) {
    Args().push_back(Utf8ToCp437(argv[i]));
    HostArgs().push_back(argv[i]);
  }
  // The environment, then the settings files.
  const EnvLookup env = [](const char* name) -> const char* {
    if (!gStartMedium.empty() && std::string_view(name) == "QZ_DRIVE_A") return gStartMedium.c_str();
    return std::getenv(name);
  };
  SettingsReports reports(SettingsFilePaths(env, kSystemSettingsFile));
  const Report report = reports.Collector();
  const FileSettings files = ReadSettingsFiles(env, kSystemSettingsFile, report);
  const std::string cwd = HostCwd();
  InitHost(EnvironmentThenFiles(env, files), cwd, ReportWithOrigin(env, files, report),
           gStartMedium.empty() ? '\0' : 'A');
  reports.Write();
  // Said when the program ends, after the full screen of the programs
  // that show one.
  PendingHints().clear();
  if (Drives().CwdOnNoDrive()) PendingHints().push_back(CwdOnNoDriveNote(Drives(), cwd));
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RunExitActions);
  }
}

void SetStartMedium(std::string hostPath) { gStartMedium = std::move(hostPath); }

void TakeGnuOptions(std::string_view program, std::string_view about, std::string_view notes) {
  const std::string first = ParamStr(1);
  // Their texts are all the output: no note about the drives follows.
  if (first == "--help" || first == "--version") PendingHints().clear();
  std::string text;
  if (first == "--help") {
    text = std::string(about) +
           "  --help     diese Hilfe zeigen\n"
           "  --version  Version und Lizenz zeigen\n"
           "\n" +
           std::string(SettingsHelp()) + "\n" + std::string(notes) + "Mehr in: man " + std::string(program) + "\n";
  } else if (first == "--version") {
    text = std::string(program) + " (QZ-Begleitprogramme) " + std::string(kVersion) +
           "\n"
           "Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme\n"
           "Lizenz MIT: <https://opensource.org/licenses/MIT>\n"
           "Dies ist freie Software: Sie d\u00fcrfen sie ver\u00e4ndern und weitergeben.\n"
           "Es gibt KEINE GARANTIE, soweit gesetzlich zul\u00e4ssig.\n";
  } else {
    return;
  }
  // As GNU programs do: output that did not arrive is an error of its own,
  // never an end with 0.
  errno = 0;
  const bool written = WriteUserText(stdout, text) && std::fflush(stdout) == 0;
  if (!written) {
    const int error = errno;
    std::fprintf(stderr, "%.*s: Schreibfehler auf der Standardausgabe: %s\n", static_cast<int>(program.size()),
                 program.data(), std::strerror(error != 0 ? error : EIO));
    ProgramExit(2);
  }
  ProgramExit(0);
}

int ParamCount() { return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1; }

std::string ParamStr(int i) {
  if (i < 0 || i >= static_cast<int>(Args().size())) return {};
  return Args()[static_cast<std::size_t>(i)];
}

bool ParamHostPath(int i, bool pattern, std::string& dosPath) {
  if (i < 1 || i >= static_cast<int>(HostArgs().size())) return false;
  std::string path = HostArgs()[static_cast<std::size_t>(i)];
  if (path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return false;
    path = home + path.substr(1);
  }
  // "/" alone names no entry but the root, and is a switch character.
  if (path.size() < 2 || path[0] != '/') return false;
  bool asWritten = false;
  struct stat st {};
  if (Sys().stat(path.c_str(), &st) != 0) {
    const HostParent parts = SplitHostPath(path);
    asWritten = pattern && parts.name.find_first_of("*?") != std::string::npos && IsHostDirectory(parts.dir);
    if (!asWritten) return false;
  }
  char placed = 0;
  const std::optional<std::string> dos = TheHost().drives.DosPathOfHost(path, asWritten, placed);
  if (!dos) return false;
  if (placed != 0) {
    PendingHints().push_back("Das Verzeichnis \"" + Drives().Root(placed) + "\" liegt auf keinem Laufwerk und ist " +
                             placed + ":\\");
  }
  dosPath = *dos;
  return true;
}

void HintUnmappedDrive(std::string_view dosPath, std::string_view addition) {
  const std::string full = FullPath(dosPath);
  if (full.size() < 2 || full[1] != ':' || Drives().IsMapped(full[0])) return;
  const std::string& why = TheHost().settings.drives[static_cast<std::size_t>(full[0] - 'A')].unmappedHint;
  HintAfterScreen((why.empty() ? std::string("QZ_DRIVE_") + full[0] + " ist nicht gesetzt" : why) + std::string(addition));
}

void HintAfterScreen(const std::string& line) {
  auto& hints = PendingHints();
  if (std::find(hints.begin(), hints.end(), line) == hints.end()) hints.push_back(line);
  if (gFullScreen.shown == nullptr || !gFullScreen.shown()) WriteHints();
}

void AtProgramExit(std::function<void()> action) { ExitActions().push_back(std::move(action)); }

void SetGatheredOutput(void (*send)()) { gSendGathered = send; }

void SendGatheredOutput() {
  if (gSendGathered != nullptr) gSendGathered();
}

void ProgramExit(int code) {
  SendGatheredOutput();
  RunExitActions();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void SetRunErrorHook(RunErrorHook hook) { gRunErrorHook = hook; }

void SetFullScreenHooks(FullScreenHooks hooks) { gFullScreen = hooks; }

std::string DosErrorText(IoCode code) {
  switch (code) {
    case kFileNotFound: return "Datei nicht gefunden";
    case kPathNotFound: return "Pfad nicht gefunden";
    case kTooManyOpenFiles: return "zu viele offene Dateien";
    case kAccessDenied: return "Zugriff verweigert";
    case kInvalidHandle: return "ung\x81ltige Dateikennung";
    case kInvalidAccessCode: return "ung\x81ltiger Zugriffscode";
    case kInvalidDrive: return "ung\x81ltiges Laufwerk";
    case kReadError: return "Lesefehler";
    case kWriteError: return "Schreibfehler (Datentr\x84ger voll)";
    case kFileNotAssigned: return "Datei nicht zugeordnet";
    case kFileNotOpen: return "Datei nicht ge\x94""ffnet";
    case kNotOpenForInput: return "Datei nicht zum Lesen ge\x94""ffnet";
    case kNotOpenForOutput: return "Datei nicht zum Schreiben ge\x94""ffnet";
    case kWriteProtected: return "Datentr\x84ger schreibgesch\x81tzt";
    case kDriveNotReady: return "Laufwerk nicht bereit";
    case kCrcError: return "Pr\x81""fsummenfehler";
    case kSectorNotFound: return "Sektor nicht gefunden";
    case kDeviceWriteFault: return "Ger\x84te-Schreibfehler";
    default: return "E/A-Fehler";
  }
}

void RunError(IoCode code, std::string_view dosFileName) {
  SendGatheredOutput();
  std::fflush(stdout);
  const std::string text = "Laufzeitfehler " + std::to_string(code) + ": " + DosErrorText(code) +
                           " in Datei " + std::string(dosFileName);
  if (gRunErrorHook && !gRunErrorHook(text)) ProgramExit(code);
  (void)WriteUserText(stderr, "\n" + Cp437ToUtf8(text) + "\n");
  ProgramExit(code);
}

}  // namespace qz::platform
