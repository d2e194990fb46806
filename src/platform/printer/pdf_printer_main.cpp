// qz-pdf-printer PAPER file|command [COMMAND]: the virtual printer of the
// pdf: and pdf| ports, started by the port with the printer stream on its
// standard input and a file on descriptor 4, or a command to print into.
// Its exit code is the DOS code of its end; why it failed, it writes on
// descriptor 3.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/dos/files.h"
#include "platform/host/sys/signal_action.h"
#include "platform/host/sys/sys_io.h"
#include "platform/printer/pdf_port.h"
#include "platform/printer/pdf_printer.h"
#include "platform/printer/printer_port.h"

int main(int argc, char** argv) {
  using namespace qz::platform;
  // Started with these blocked: ignored from here on, the break key and a
  // closed terminal end the program that prints, not this printer.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : {SIGINT, SIGQUIT, SIGHUP}) {
    SetSignalHandler(sig, SIG_IGN);
    sigaddset(&blocked, sig);
  }
  ::sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  // A reader of the PDF that goes early is a failed write, not the end.
  SetSignalHandler(SIGPIPE, SIG_IGN);
  const auto call = ParsePdfPrinterArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!call) {
    std::fprintf(stderr, "Aufruf: %s a4|letter file|command [Befehl]\n", kPdfPrinterProgram);
    return kDeviceWriteFault;
  }
  PdfDestination destination;
  if (call->into == PdfPrinterCall::Into::kCommand) {
    destination.openLater = [command = call->command](std::unique_ptr<PrinterOutput>& out) {
      return OpenPortSetting(PortSetting{PortKind::kCommand, command}, out);
    };
  } else {
    struct stat st {};
    if (Sys().fstat(kPdfTargetFd, &st) != 0) return kDeviceWriteFault;
    destination.file = MakeFdOutput(Fd(kPdfTargetFd), S_ISREG(st.st_mode) ? IoOp::kWrite : IoOp::kDevice);
  }
  const IoCode code = RunVirtualPrinter(STDIN_FILENO, std::move(destination), call->paper);
  ReleasePdfLibraries();
  if (code != kOk) {
    const std::string& why = LastPrinterFault().why;
    (void)WriteAll(kPdfReportFd, why.data(), why.size());
  }
  return code;
}
