#include "platform/printer/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/dir_cache.h"
#include "platform/host/drives.h"
#include "platform/host/files.h"
#include "platform/host/host.h"
#include "platform/host/sys_io.h"
#include "platform/printer/pdf_printer.h"

extern char** environ;

namespace qz::platform {
namespace {

constexpr const char* kShell = "/bin/sh";

// Writes straight to a descriptor: a host file, a device, a pipe.
class FdPrinter : public PrinterOutput {
 public:
  FdPrinter(Fd fd, IoOp writeOp) : fd_(std::move(fd)), writeOp_(writeOp) {}
  IoCode Write(std::string_view bytes) override {
    if (!fd_.IsOpen()) return kFileNotOpen;
    const int err = WriteAll(fd_.Get(), bytes.data(), bytes.size());
    return err == 0 ? kOk : DosErrorFromErrno(err, writeOp_);
  }
  IoCode Close() override {
    const int err = fd_.Close();
    return err == 0 ? kOk : DosErrorFromErrno(err, IoOp::kClose);
  }
  int Descriptor() const override { return fd_.Get(); }

 protected:
  Fd fd_;
  IoOp writeOp_;
};

// Standard output is shared with the screen lines; it is never closed.
class StdoutPrinter : public PrinterOutput {
 public:
  IoCode Write(std::string_view bytes) override {
    std::fflush(stdout);
    const int err = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
    return err == 0 ? kOk : DosErrorFromErrno(err, IoOp::kDevice);
  }
  IoCode Close() override { return kOk; }
};

// A shell command reading the output on its standard input.
class CommandPrinter : public FdPrinter {
 public:
  CommandPrinter(Fd fd, pid_t pid) : FdPrinter(std::move(fd), IoOp::kDevice), pid_(pid) {}
  ~CommandPrinter() override { CommandPrinter::Close(); }
  IoCode Close() override {
    IoCode code = FdPrinter::Close();
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      if (code == kOk && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) code = kDeviceWriteFault;
    }
    return code;
  }

 private:
  pid_t pid_;
};

// A host entry that is neither a regular file nor a directory: a device,
// a fifo, a socket. Such a target is written as it is, never emptied.
bool IsSpecial(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Opens a special target for writing without blocking: an absent printer,
// or a fifo that nobody reads, answers at once (ENXIO).
int OpenSpecial(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

bool CanCreate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) {
      const int fd = OpenSpecial(path);
      if (fd < 0) return false;
      ::close(fd);
      return true;
    }
    return ::access(path.c_str(), W_OK) == 0;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Opens a host path for printing into: a character device for writing as
// it is, anything else created or emptied.
IoCode OpenHostPath(const std::string& path, std::unique_ptr<PrinterOutput>& out) {
  const bool special = IsSpecial(path);
  // Never blocks on opening, also when a fifo takes the file's place after
  // the test; the writes then wait for the printer as it takes the bytes.
  const int raw = special ? OpenSpecial(path)
                          : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  const IoOp openOp = special ? IoOp::kDevice : IoOp::kCreate;
  const int err = errno;
  if (!special) ForgetParentListing(path);
  if (raw < 0) return DosErrorFromErrno(err, openOp);
  Fd fd(raw);
  const int flags = ::fcntl(raw, F_GETFL);
  if (flags < 0 || ::fcntl(raw, F_SETFL, flags & ~O_NONBLOCK) < 0) return DosErrorFromErrno(errno, openOp);
  out = std::make_unique<FdPrinter>(std::move(fd), special ? IoOp::kDevice : IoOp::kWrite);
  return kOk;
}

// Starts `sh -c command` with a pipe on its standard input. Its standard
// output goes to our standard error, so that a spooler's "request id"
// does not mix with the program's screen lines.
IoCode OpenCommand(const std::string& command, std::unique_ptr<PrinterOutput>& out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return DosErrorFromErrno(errno, IoOp::kDevice);
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, readEnd.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::string shell = kShell;
  std::string dashC = "-c";
  std::string cmd = command;
  char* argv[] = {shell.data(), dashC.data(), cmd.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, kShell, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return DosErrorFromErrno(rc, IoOp::kDevice);
  readEnd.Close();
  out = std::make_unique<CommandPrinter>(std::move(writeEnd), pid);
  return kOk;
}

// The virtual printer of a `pdf:` port prints into the file, opened here so
// that a file that cannot be written fails the opening; a `pdf|` port's
// command is started by the printer once there is a page.
IoCode OpenPdfPort(const PortSetting& setting, std::unique_ptr<PrinterOutput>& out) {
  PdfDestination destination;
  if (setting.kind == PortKind::kPdf) {
    if (const IoCode code = OpenHostPath(setting.target, destination.file); code != kOk) return code;
  } else {
    destination.openLater = [command = setting.target](std::unique_ptr<PrinterOutput>& commandOut) {
      return OpenCommand(command, commandOut);
    };
  }
  return OpenPdfPrinter(std::move(destination), TheHost().settings.paper, out);
}

}  // namespace

std::uint8_t PortSettingStatus(const PortSetting& setting) {
  switch (setting.kind) {
    case PortKind::kFile:
    case PortKind::kPdf:
      return CanCreate(setting.target) ? kPrinterReady : kPrinterIoError;
    case PortKind::kCommand:
    case PortKind::kPdfCommand:
      return ::access(kShell, X_OK) == 0 ? kPrinterReady : kPrinterIoError;
  }
  return kPrinterIoError;
}

std::uint8_t PrinterStatus(int port) {
  if (port < 0 || port > 2) return kPrinterReady;
  return PortSettingStatus(TheHost().settings.ports[static_cast<std::size_t>(port)]);
}

IoCode OpenPortSetting(const PortSetting& setting, std::unique_ptr<PrinterOutput>& out) {
  // A command or printer process that ends early must not kill the
  // program: writes into its pipe then fail with EPIPE, a device fault.
  if (setting.kind != PortKind::kFile) ::signal(SIGPIPE, SIG_IGN);
  switch (setting.kind) {
    case PortKind::kFile: return OpenHostPath(setting.target, out);
    case PortKind::kCommand: return OpenCommand(setting.target, out);
    case PortKind::kPdf:
    case PortKind::kPdfCommand: return OpenPdfPort(setting, out);
  }
  return kDeviceWriteFault;
}

IoCode OpenPrinter(std::string_view deviceName, std::unique_ptr<PrinterOutput>& out) {
  out.reset();
  if (deviceName.empty()) {
    out = std::make_unique<StdoutPrinter>();
    return kOk;
  }
  switch (DeviceOf(deviceName)) {
    case DosDevice::kLpt1: return OpenPortSetting(TheHost().settings.ports[0], out);
    case DosDevice::kLpt2: return OpenPortSetting(TheHost().settings.ports[1], out);
    case DosDevice::kLpt3: return OpenPortSetting(TheHost().settings.ports[2], out);
    case DosDevice::kCon:
      out = std::make_unique<StdoutPrinter>();
      return kOk;
    case DosDevice::kNul: return OpenHostPath("/dev/null", out);
    case DosDevice::kNone: break;
  }
  std::string host;
  const DriveMap& drives = Drives();
  if (const IoCode code = drives.ToHost(drives.FullPathAsWritten(deviceName), true, host); code != kOk) return code;
  return OpenHostPath(host, out);
}

}  // namespace qz::platform
