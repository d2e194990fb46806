#include "platform/printer/pdf_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"
#include "platform/host/program.h"
#include "platform/host/sys_io.h"

extern char** environ;

namespace qz::platform {
namespace {

constexpr const char* kIntoFile = "file";
constexpr const char* kIntoCommand = "command";

std::string& ProgramSlot() {
  static std::string path;
  return path;
}

std::string PrinterProgram() {
  std::string& path = ProgramSlot();
  if (!path.empty()) return path;
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const auto slash = self.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  // Beside the program (the build tree), else where an installation keeps
  // its helper programs: PREFIX/libexec/qz beside PREFIX/bin.
  path = dir + "/" + kPdfPrinterProgram;
  if (::access(path.c_str(), X_OK) != 0) {
    const std::string installed = dir + "/../libexec/qz/" + kPdfPrinterProgram;
    if (::access(installed.c_str(), X_OK) == 0) path = installed;
  }
  return path;
}

// The program's end of the pipe into the printer program, and of the pipe
// on which that program says why it failed.
class PdfPortPrinter : public PrinterOutput {
 public:
  PdfPortPrinter(Fd pipe, Fd report, pid_t pid) : pipe_(std::move(pipe)), report_(std::move(report)), pid_(pid) {}
  ~PdfPortPrinter() override { PdfPortPrinter::Close(); }
  IoCode Write(std::string_view bytes) override {
    if (!pipe_.IsOpen()) return Fail(kFileNotOpen, DosErrorText(kFileNotOpen));
    const int err = WriteAll(pipe_.Get(), bytes.data(), bytes.size());
    return err == 0 ? kOk : Fail(DosErrorFromErrno(err, IoOp::kDevice), SystemErrorText(err));
  }
  // The printer program's exit code is the DOS code of its end.
  IoCode Close() override {
    if (pid_ < 0) return pipe_.IsOpen() ? kOk : kFileNotOpen;
    pipe_.Close();
    int status = 0;
    pid_t got = 0;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (got < 0) return kOk;  // reaped elsewhere: nothing to report
    if (WIFSIGNALED(status)) {
      return Fail(kDeviceWriteFault, "der PDF-Drucker wurde durch Signal " + std::to_string(WTERMSIG(status)) + " beendet");
    }
    const auto code = static_cast<IoCode>(WIFEXITED(status) ? WEXITSTATUS(status) : kDeviceWriteFault);
    if (code == kOk) return kOk;
    const std::string why = ReadReport();
    return Fail(code, why.empty() ? DosErrorText(code) : why);
  }

 private:
  std::string ReadReport() {
    std::string why;
    char buf[256];
    for (ssize_t n; report_.IsOpen() && (n = ReadSome(report_.Get(), buf, sizeof buf)) > 0;) {
      why.append(buf, static_cast<std::size_t>(n));
    }
    report_.Close();
    return why;
  }

  Fd pipe_;
  Fd report_;
  pid_t pid_;
};

// Starts the printer program with `input` as its standard input, `report`
// on kPdfReportFd and `target` (when open) on kPdfTargetFd. Returns its
// pid, or -1 with errno.
pid_t StartPrinterProgram(const std::string& program, const std::vector<std::string>& args, int inputFd,
                          int reportFd, int targetFd) {
  // The child's descriptors are set one after the other: a source that is
  // also a later target number (the PDF file opened as descriptor 3, where
  // the report goes) would be overwritten before it is moved. Copies above
  // every target number cannot be.
  const auto above = [](int fd) { return Fd(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, kPdfTargetFd + 1)); };
  const Fd input = above(inputFd);
  const Fd report = above(reportFd);
  const Fd targetCopy = above(targetFd);
  if (!input.IsOpen() || !report.IsOpen() || (targetFd >= 0 && !targetCopy.IsOpen())) return -1;
  const int target = targetCopy.Get();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.Get(), STDIN_FILENO);
  // Its messages, and a command's, go to standard error: the program's
  // screen lines are not the printer's.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, report.Get(), kPdfReportFd);
  if (target >= 0) posix_spawn_file_actions_adddup2(&actions, target, kPdfTargetFd);
  // No other descriptor of the program: a command on another port must see
  // the end of its input when the program closes it.
  posix_spawn_file_actions_addclosefrom_np(&actions, target >= 0 ? kPdfTargetFd + 1 : kPdfTargetFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The break key and a closed terminal end the program, not the printing
  // of what it sent: the printer program starts with them blocked and
  // ignores them before it lets them in.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : {SIGINT, SIGQUIT, SIGHUP}) sigaddset(&blocked, sig);
  posix_spawnattr_setsigmask(&attr, &blocked);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

}  // namespace

std::vector<std::string> PdfPrinterArgs(const PdfPrinterCall& call) {
  std::vector<std::string> args{call.paper == PaperSize::kLetter ? "letter" : "a4"};
  switch (call.into) {
    case PdfPrinterCall::Into::kFile: args.emplace_back(kIntoFile); break;
    case PdfPrinterCall::Into::kCommand:
      args.emplace_back(kIntoCommand);
      args.push_back(call.command);
      break;
  }
  return args;
}

std::optional<PdfPrinterCall> ParsePdfPrinterArgs(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  PdfPrinterCall call;
  if (args[0] == "letter") {
    call.paper = PaperSize::kLetter;
  } else if (args[0] != "a4") {
    return std::nullopt;
  }
  if (args[1] == kIntoFile) return args.size() == 2 ? std::optional(call) : std::nullopt;
  if (args[1] != kIntoCommand || args.size() != 3) return std::nullopt;
  call.into = PdfPrinterCall::Into::kCommand;
  call.command = args[2];
  return call;
}

IoCode OpenPdfPrinter(const PdfPrinterCall& call, const PrinterOutput* file, std::unique_ptr<PrinterOutput>& out) {
  const int target = call.into == PdfPrinterCall::Into::kFile && file != nullptr ? file->Descriptor() : -1;
  if (call.into == PdfPrinterCall::Into::kFile && target < 0) return kDeviceWriteFault;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return DosErrorFromErrno(errno, IoOp::kDevice);
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  if (::pipe2(fds, O_CLOEXEC) != 0) return DosErrorFromErrno(errno, IoOp::kDevice);
  Fd reportRead(fds[0]);
  Fd reportWrite(fds[1]);
  const std::string program = PrinterProgram();
  const pid_t pid = StartPrinterProgram(program, PdfPrinterArgs(call), readEnd.Get(), reportWrite.Get(), target);
  if (pid < 0) {
    std::fprintf(stderr, "PDF-Drucker %s nicht startbar: %s\n", program.c_str(), std::strerror(errno));
    return kDeviceWriteFault;
  }
  out = std::make_unique<PdfPortPrinter>(std::move(writeEnd), std::move(reportRead), pid);
  return kOk;
}

void SetPdfPrinterProgram(std::string path) { ProgramSlot() = std::move(path); }

}  // namespace qz::platform
