// The `pdf:PATH` and `pdf|COMMAND` ports. The virtual printer that draws
// the PDF is a program of its own, `qz-pdf-printer` next to the running
// program or in `../libexec/qz/` from it (an installation), fed through a
// pipe: the programs never load the PDF libraries
// themselves, and what they sent is printed however they end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/codes/dos_error.h"
#include "platform/host/frame/settings.h"
#include "platform/printer/printer_output.h"

namespace qz::platform {

inline constexpr const char* kPdfPrinterProgram = "qz-pdf-printer";

// The descriptors on which the printer program says why it failed, and on
// which it finds its file or device.
inline constexpr int kPdfReportFd = 3;
inline constexpr int kPdfTargetFd = 4;

// What the printer program is asked to do: print on the paper into the
// file or device on kPdfTargetFd, or into a command it starts once there
// is a page (so that a run that printed nothing starts none).
struct PdfPrinterCall {
  enum class Into { kFile, kCommand };
  PaperSize paper = PaperSize::kA4;
  Into into = Into::kFile;
  std::string command;
};

// The call as the printer program's arguments after its name, and back.
std::vector<std::string> PdfPrinterArgs(const PdfPrinterCall& call);
std::optional<PdfPrinterCall> ParsePdfPrinterArgs(const std::vector<std::string>& args);

// Opens the virtual printer of a `pdf:` or `pdf|` port: starts the printer
// program with a pipe on its standard input and, for a file, the
// descriptor of `file`, which the port has opened. Closing the output (or
// the program's end) waits for the PDF to be complete and reports a failure
// of its writing or of the command.
// Pre: SIGPIPE is ignored, as the ports do before opening a pipe.
IoCode OpenPdfPrinter(const PdfPrinterCall& call, const PrinterOutput* file, std::unique_ptr<PrinterOutput>& out);

// Where the printer program is; by default next to the running program.
// Tests, which run from a folder of their own, name it.
void SetPdfPrinterProgram(std::string path);

}  // namespace qz::platform
