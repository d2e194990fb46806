#include "platform/printer/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/host/text/ascii.h"
#include "platform/host/sys/child_process.h"
#include "platform/host/text/cp437.h"
#include "platform/host/dos/dir_cache.h"
#include "platform/host/dos/dir_search.h"
#include "platform/host/dos/drives.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/dos/lpt.h"
#include "platform/host/frame/program.h"
#include "platform/host/sys/signal_action.h"
#include "platform/host/sys/sys_io.h"
#include "platform/printer/pdf_port.h"

namespace qz::platform {
namespace {

constexpr const char* kShell = "/bin/sh";

// Writes straight to a descriptor: a host file, a device, a pipe.
class FdPrinter : public PrinterOutput {
 public:
  FdPrinter(Fd fd, IoOp writeOp) : fd_(std::move(fd)), writeOp_(writeOp) {}
  IoCode Write(std::string_view bytes) override {
    if (!fd_.IsOpen()) return Fail(kFileNotOpen, DosErrorText(kFileNotOpen));
    const int err = WriteAll(fd_.Get(), bytes.data(), bytes.size());
    return err == 0 ? kOk : WriteFailed(err);
  }
  IoCode Close() override {
    const int err = fd_.Close();
    return err == 0 ? kOk : Fail(DosErrorFromErrno(err, IoOp::kClose), SystemErrorText(err));
  }
  int Descriptor() const override { return fd_.Get(); }

 protected:
  virtual IoCode WriteFailed(int err) { return Fail(DosErrorFromErrno(err, writeOp_), SystemErrorText(err)); }

  Fd fd_;
  IoOp writeOp_;
};

// Standard output is shared with the screen lines; it is never closed.
class StdoutPrinter : public PrinterOutput {
 public:
  IoCode Write(std::string_view bytes) override {
    std::fflush(stdout);
    const int err = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
    return err == 0 ? kOk : Fail(DosErrorFromErrno(err, IoOp::kDevice), SystemErrorText(err));
  }
  IoCode Close() override { return kOk; }
};

// A shell command reading the output on its standard input. A command
// that ends before it has read everything is a device fault, as a failed
// write is: when it stops reading while the program still writes, the
// write fails (EPIPE); when every byte fitted into the pipe first, the
// closing finds them still there once the command has ended.
class CommandPrinter : public FdPrinter {
 public:
  CommandPrinter(Fd fd, pid_t pid) : FdPrinter(std::move(fd), IoOp::kDevice), pid_(pid) {}
  ~CommandPrinter() override { CommandPrinter::Close(); }
  IoCode Close() override {
    // A reader of the pipe of the program's own, which the command cannot
    // see: it keeps what the command leaves for a look after its end.
    const Fd leftOver(fd_.IsOpen() ? PipeReader(fd_.Get()) : -1);
    const int err = fd_.Close();
    const int status = Reap();
    if (err != 0) return Fail(DosErrorFromErrno(err, IoOp::kClose), SystemErrorText(err));
    if (const std::string end = CommandEndText(status); !end.empty()) return Fail(kDeviceWriteFault, end);
    int unread = 0;
    if (leftOver.IsOpen() && Sys().ioctl(leftOver.Get(), FIONREAD, &unread) == 0 && unread > 0) {
      return Fail(kDeviceWriteFault, kNotAllRead);
    }
    return kOk;
  }

 protected:
  // A command that stopped reading has ended, or is about to: how it ended
  // says more than the broken pipe.
  IoCode WriteFailed(int err) override {
    if (err != EPIPE) return FdPrinter::WriteFailed(err);
    fd_.Close();
    const std::string end = CommandEndText(Reap());
    return Fail(kDeviceWriteFault, end.empty() ? kNotAllRead : end);
  }

 private:
  static constexpr const char* kNotAllRead = "der Befehl hat nicht alles gelesen";

  // A new read end of the pipe whose write end is `fd` (through /proc, as
  // the pipe has no name), not blocking; -1 when there is none.
  static int PipeReader(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return Sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  }

  // Waits for the command once; its wait status (a command reaped
  // elsewhere has nothing to report).
  int Reap() {
    if (pid_ > 0) {
      status_ = ReapChild(pid_).value_or(0);
      pid_ = -1;
    }
    return status_;
  }

  pid_t pid_;
  int status_ = 0;
};

// Opens a special target for writing without blocking: an absent printer,
// or a fifo that nobody reads, answers at once (ENXIO).
int OpenSpecial(const std::string& path) {
  return Sys().open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
}

std::vector<std::string>& KeptFiles() {
  static std::vector<std::string> kept;
  return kept;
}

// The kept paths of one DOS directory, which is looked at once for all.
struct KeptDir {
  std::string dos;  // with its closing backslash
  IoCode found = kOk;  // of its host path
  std::string host;
  std::vector<std::string_view> patterns;  // the kept paths' last parts
};

std::vector<KeptDir> KeptDirs(const DriveMap& drives) {
  std::vector<KeptDir> dirs;
  for (const std::string& kept : KeptFiles()) {
    const std::size_t dirSize = kept.rfind('\\') + 1;
    const std::string_view dir = std::string_view(kept).substr(0, dirSize);
    auto it = std::find_if(dirs.begin(), dirs.end(), [&](const KeptDir& d) { return d.dos == dir; });
    if (it == dirs.end()) {
      dirs.push_back(KeptDir{std::string(dir), kOk, {}, {}});
      it = dirs.end() - 1;
      it->found = drives.ToHost(it->dos, false, it->host);
    }
    it->patterns.push_back(std::string_view(kept).substr(dirSize));
  }
  return dirs;
}

// Whether an entry that a kept path of `dir` matches is the existing file
// `target` under another name. A file with one link is another entry only
// through a symlink: the entries that the directory's read found regular
// files need no look of their own then.
bool KeptNameIn(const DriveMap& drives, const KeptDir& dir, const struct stat& target) {
  const FileId targetId = FileIdOf(target);
  const bool byListing = target.st_nlink == 1 && dir.found == kOk;
  // A path past the DOS limit, or a directory without a listing, is
  // searched; an entry that cannot be looked at does not end the look at
  // the others.
  const auto searched = [&](std::string_view pattern) {
    DirSearch search;
    for (IoCode code = search.First(drives, dir.dos + std::string(pattern), kAttrAny);
         code != kNoMoreFiles && code != kPathNotFound; code = search.Next()) {
      if (code == kOk && search.Current().id == targetId) return true;
    }
    return false;
  };
  std::vector<std::string_view> listed;
  for (const std::string_view pattern : dir.patterns) {
    if (byListing && dir.dos.size() + pattern.size() <= kMaxDosPath) {
      listed.push_back(pattern);
    } else if (searched(pattern)) {
      return true;
    }
  }
  if (listed.empty()) return false;
  bool isDirectory = false;
  const DirListing* listing = ListHostDir(dir.host, isDirectory);
  if (listing == nullptr) return std::any_of(listed.begin(), listed.end(), searched);
  // Names, not the listing: each look below may read the directory anew.
  std::vector<std::string> others;
  for (const DirEntryName& entry : listing->Names()) {
    if (dir.dos.size() + entry.dos.size() > kMaxDosPath || listing->IsRegularFile(entry.host)) continue;
    if (std::any_of(listed.begin(), listed.end(), [&](std::string_view pattern) {
          return WildcardMatch(pattern.empty() ? "*.*" : pattern, entry.dos);
        })) {
      others.push_back(entry.host);
    }
  }
  for (const std::string& host : others) {
    struct stat st {};
    const std::string path = JoinHostPath(dir.host, host);
    if (Sys().stat(path.c_str(), &st) == 0 && FileIdOf(st) == targetId) return true;
  }
  return false;
}

// Whether the host file `path` (there, with its status `target`, or still
// to be created) is one of the kept files: the same file as one a kept
// path matches, or a name in a kept path's directory that it matches.
bool IsKept(const std::string& path, const struct stat* target) {
  if (KeptFiles().empty()) return false;
  const HostParent parent = SplitHostPath(path);
  struct stat dir {};
  const bool dirKnown = Sys().stat(parent.dir.c_str(), &dir) == 0;
  const auto name = Utf8ToCp437Exact(parent.name);
  const DriveMap& drives = Drives();
  for (const KeptDir& kept : KeptDirs(drives)) {
    struct stat st {};
    if (dirKnown && name && kept.found == kOk && Sys().stat(kept.host.c_str(), &st) == 0 &&
        FileIdOf(st) == FileIdOf(dir)) {
      const std::string upper = UpperAscii(*name);
      for (const std::string_view pattern : kept.patterns) {
        if (WildcardMatch(pattern, upper)) return true;
      }
    }
    if (target != nullptr && KeptNameIn(drives, kept, *target)) return true;
  }
  return false;
}

constexpr const char* kInputOfTheRun = "ist eine Eingabedatei dieses Laufs";

// Why the last opening of a host path failed, in the host's words, for
// the device message.
std::string& OpenReason() {
  static std::string reason;
  return reason;
}

// The host's reason, with a word for a "~" that the shell left as it is
// because the setting was quoted.
std::string HostReason(const std::string& path, int err) {
  std::string why = SystemErrorText(err);
  const bool tilde = path == "~" || path.rfind("~/", 0) == 0 || path.find("/~/") != std::string::npos ||
                     path.ends_with("/~");
  if (err == ENOENT && tilde) {
    why += " (\"~\" ist hier ein Ordnername: in Anf\u00fchrungszeichen ersetzt die Shell ~ nicht "
           "durch den Heimatordner)";
  }
  return why;
}

// Why `path` cannot be printed into, or empty when it can: it can be
// created, or opened for writing (tried without emptying it), and is not a
// file of the run.
std::string WriteProblem(const std::string& path) {
  struct stat st {};
  if (Sys().stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SystemErrorText(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      const Fd probe(OpenSpecial(path));
      return probe.IsOpen() ? std::string() : SystemErrorText(errno);
    }
    if (IsKept(path, &st)) return kInputOfTheRun;
    const Fd probe(OpenSpecial(path));
    return probe.IsOpen() ? std::string() : HostReason(path, errno);
  }
  const int statErr = errno;
  if (statErr != ENOENT) return HostReason(path, statErr);
  if (IsKept(path, nullptr)) return kInputOfTheRun;
  const std::string dir = SplitHostPath(path).dir;
  if (Sys().access(dir.c_str(), W_OK | X_OK) != 0) return HostReason(path, errno);
  return {};
}

// Why a port setting cannot be printed on, or empty when it can.
std::string PortProblem(const PortSetting& setting) {
  switch (setting.kind) {
    case PortKind::kFile:
    case PortKind::kPdf:
      return WriteProblem(setting.target);
    case PortKind::kCommand:
    case PortKind::kPdfCommand:
      return Sys().access(kShell, X_OK) == 0 ? std::string() : std::string(kShell) + ": " + SystemErrorText(errno);
  }
  return SystemErrorText(EINVAL);
}

// Opens a host path for printing into: a character device for writing as
// it is, anything else created or emptied, unless the run reads it. An
// entry that is neither a regular file nor a directory (a device, a fifo,
// a socket) is written as it is, never emptied.
IoCode OpenHostPath(const std::string& path, std::unique_ptr<PrinterOutput>& out) {
  struct stat target {};
  const bool exists = Sys().stat(path.c_str(), &target) == 0;
  const bool special = exists && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
  OpenReason().clear();
  if (!special && IsKept(path, exists ? &target : nullptr)) {
    OpenReason() = kInputOfTheRun;
    return kDeviceWriteFault;
  }
  // Never blocks on opening, also when a fifo takes the file's place after
  // the test; the writes then wait for the printer as it takes the bytes.
  const int raw = special ? OpenSpecial(path)
                          : Sys().open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  const IoOp openOp = special ? IoOp::kDevice : IoOp::kCreate;
  const int err = errno;
  if (!special) ForgetParentListing(path);
  if (raw < 0) {
    OpenReason() = HostReason(path, err);
    return DosErrorFromErrno(err, openOp);
  }
  Fd fd(raw);
  if (const int modeErr = ClearNonBlocking(raw); modeErr != 0) return DosErrorFromErrno(modeErr, openOp);
  out = std::make_unique<FdPrinter>(std::move(fd), special ? IoOp::kDevice : IoOp::kWrite);
  return kOk;
}

// Starts `sh -c command` with a pipe on its standard input.
IoCode OpenCommand(const std::string& command, std::unique_ptr<PrinterOutput>& out) {
  Fd readEnd;
  Fd writeEnd;
  if (const int err = OpenPipe(readEnd, writeEnd); err != 0) return DosErrorFromErrno(err, IoOp::kDevice);
  pid_t pid = -1;
  const int rc = SpawnChild(ChildCall{{kShell, "-c", command}, readEnd.Get(), {}, ChildSignals::kAsTheProgram}, pid);
  if (rc != 0) return DosErrorFromErrno(rc, IoOp::kDevice);
  readEnd.Close();
  out = std::make_unique<CommandPrinter>(std::move(writeEnd), pid);
  return kOk;
}

// The virtual printer of a `pdf:` port prints into the file, opened here so
// that a file that cannot be written fails the opening; a `pdf|` port's
// command is started by the printer once there is a page.
IoCode OpenPdfPort(const PortSetting& setting, std::unique_ptr<PrinterOutput>& out) {
  PdfPrinterCall call;
  call.paper = TheHost().settings.paper;
  std::unique_ptr<PrinterOutput> file;
  if (setting.kind == PortKind::kPdf) {
    if (const IoCode code = OpenHostPath(setting.target, file); code != kOk) return code;
  } else {
    call.into = PdfPrinterCall::Into::kCommand;
    call.command = setting.target;
  }
  // The printer program has the file's descriptor of its own; this one
  // closes with `file`.
  return OpenPdfPrinter(call, file.get(), out);
}

// Records a failure of the opening under `where`, or names the output.
IoCode OpenAs(std::string where, IoCode code, std::unique_ptr<PrinterOutput>& out) {
  if (code != kOk) {
    NotePrinterFault(where, OpenReason().empty() ? DosErrorText(code) : OpenReason());
    OpenReason().clear();
    return code;
  }
  out->SetWhere(std::move(where));
  return kOk;
}

// Opens the output of a port setting, not yet named.
IoCode OpenPortOutput(const PortSetting& setting, std::unique_ptr<PrinterOutput>& out) {
  // A command or printer process that ends early must not kill the
  // program: writes into its pipe then fail with EPIPE, a device fault.
  if (setting.kind != PortKind::kFile) SetSignalHandler(SIGPIPE, SIG_IGN);
  switch (setting.kind) {
    case PortKind::kFile: return OpenHostPath(setting.target, out);
    case PortKind::kCommand: return OpenCommand(setting.target, out);
    case PortKind::kPdf:
    case PortKind::kPdfCommand: return OpenPdfPort(setting, out);
  }
  return kDeviceWriteFault;
}

}  // namespace

void KeepFromPrinter(std::string_view dosPath) {
  if (!dosPath.empty()) KeptFiles().push_back(FullPath(dosPath));
}

void ClearKeptFromPrinter() { KeptFiles().clear(); }

std::string PortSettingText(const PortSetting& setting) {
  switch (setting.kind) {
    case PortKind::kFile: return setting.target;
    case PortKind::kCommand: return "|" + setting.target;
    case PortKind::kPdf: return "pdf:" + setting.target;
    case PortKind::kPdfCommand: return "pdf|" + setting.target;
  }
  return setting.target;
}

std::unique_ptr<PrinterOutput> MakeFdOutput(Fd fd, IoOp writeOp) {
  return std::make_unique<FdPrinter>(std::move(fd), writeOp);
}

std::uint8_t PortSettingStatus(const PortSetting& setting) {
  return PortProblem(setting).empty() ? kPrinterReady : kPrinterIoError;
}

std::uint8_t PrinterStatus(int port) {
  if (port < 0 || port >= kPrinterPorts) return kPrinterReady;
  const PortSetting& setting = TheHost().settings.ports[static_cast<std::size_t>(port)];
  const std::string problem = PortProblem(setting);
  if (problem.empty()) return kPrinterReady;
  NotePrinterFault("LPT" + std::to_string(port + 1) + " (" + PortSettingText(setting) + ")", problem);
  return kPrinterIoError;
}

IoCode OpenPortSetting(const PortSetting& setting, std::unique_ptr<PrinterOutput>& out) {
  return OpenAs(PortSettingText(setting), OpenPortOutput(setting, out), out);
}

IoCode OpenPrinter(std::string_view deviceName, std::unique_ptr<PrinterOutput>& out) {
  out.reset();
  const std::string name = Cp437ToUtf8(deviceName);
  const auto port = [&](std::size_t n) {
    const PortSetting& setting = TheHost().settings.ports[n];
    return OpenAs(name + " (" + PortSettingText(setting) + ")", OpenPortOutput(setting, out), out);
  };
  const auto standardOutput = [&] {
    out = std::make_unique<StdoutPrinter>();
    return OpenAs((name.empty() ? "CON" : name) + " (Standardausgabe)", kOk, out);
  };
  if (deviceName.empty()) return standardOutput();
  switch (const DosDevice device = DeviceOf(deviceName)) {
    case DosDevice::kLpt1:
    case DosDevice::kLpt2:
    case DosDevice::kLpt3: return port(static_cast<std::size_t>(LptPort(device)));
    case DosDevice::kCon: return standardOutput();
    case DosDevice::kNul: return OpenAs(name + " (/dev/null)", OpenHostPath("/dev/null", out), out);
    case DosDevice::kNone: break;
  }
  std::string host;
  const DriveMap& drives = Drives();
  const std::string dosPath = drives.FullPathAsWritten(deviceName);
  if (const IoCode code = drives.ToHost(dosPath, true, host); code != kOk) {
    return OpenAs(name + " (" + Cp437ToUtf8(dosPath) + ")", code, out);
  }
  return OpenAs(name + " (" + host + ")", OpenHostPath(host, out), out);
}

}  // namespace qz::platform
