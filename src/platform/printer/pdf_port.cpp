#include "platform/printer/pdf_port.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/dos/files.h"
#include "platform/host/frame/program.h"
#include "platform/host/sys/child_process.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/text/user_text.h"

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
  const ssize_t n = Sys().readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::string dir = SplitHostPath(self).dir;
  if (dir.empty()) dir = ".";
  // Beside the program (the build tree), else where an installation keeps
  // its helper programs: PREFIX/libexec/qz beside PREFIX/bin.
  path = JoinHostPath(dir, kPdfPrinterProgram);
  if (Sys().access(path.c_str(), X_OK) != 0) {
    const std::string installed = JoinHostPath(dir, "../libexec/qz/" + std::string(kPdfPrinterProgram));
    if (Sys().access(installed.c_str(), X_OK) == 0) path = installed;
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
    const std::optional<int> end = ReapChild(pid_);
    pid_ = -1;
    if (!end) return kOk;  // reaped elsewhere: nothing to report
    const int status = *end;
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
// on kPdfReportFd and `target` (when open) on kPdfTargetFd. It starts with
// the break key and a closed terminal blocked: they end the program, not
// the printing of what it sent. Answers 0 with its pid, or the errno.
int StartPrinterProgram(const std::string& program, const std::vector<std::string>& args, int inputFd,
                        int reportFd, int targetFd, pid_t& pid) {
  ChildCall call{{program}, inputFd, {{reportFd, kPdfReportFd}}, ChildSignals::kBlockedAtStart};
  call.argv.insert(call.argv.end(), args.begin(), args.end());
  if (targetFd >= 0) call.extra.push_back({targetFd, kPdfTargetFd});
  return SpawnChild(call, pid);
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
  Fd readEnd;
  Fd writeEnd;
  Fd reportRead;
  Fd reportWrite;
  int err = OpenPipe(readEnd, writeEnd);
  if (err == 0) err = OpenPipe(reportRead, reportWrite);
  if (err != 0) return DosErrorFromErrno(err, IoOp::kDevice);
  const std::string program = PrinterProgram();
  pid_t pid = -1;
  err = StartPrinterProgram(program, PdfPrinterArgs(call), readEnd.Get(), reportWrite.Get(), target, pid);
  if (err != 0) {
    ReportOnStandardError("PDF-Drucker " + program + " nicht startbar: " + std::strerror(err));
    return kDeviceWriteFault;
  }
  out = std::make_unique<PdfPortPrinter>(std::move(writeEnd), std::move(reportRead), pid);
  return kOk;
}

void SetPdfPrinterProgram(std::string path) { ProgramSlot() = std::move(path); }

}  // namespace qz::platform
