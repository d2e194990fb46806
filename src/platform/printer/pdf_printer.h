// The virtual printer of the `pdf:PATH` and `pdf|COMMAND` ports: the printer
// stream is read as an Epson-compatible printer would print it and written
// as a PDF with real, selectable text in a monospace font, one page per
// sheet, on a fixed character grid so that forms line up exactly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/codes/dos_error.h"
#include "platform/host/frame/settings.h"
#include "platform/printer/escp_interpreter.h"
#include "platform/printer/printer_output.h"

namespace qz::platform {

// The font of the virtual printer, found through fontconfig; it has a glyph
// for every character of code page 437.
inline constexpr const char* kPrinterFont = "DejaVu Sans Mono";

// The package that brings kPrinterFont on Debian.
inline constexpr const char* kPrinterFontPackage = "fonts-dejavu-core";

// What is wrong with the font that fontconfig gives for kPrinterFont: a
// German warning when it is not monospaced or lacks a character of code
// page 437 (the forms would not line up), empty when all is well.
std::string PrinterFontProblem();

// Frees what cairo and fontconfig keep for the whole process, at its end,
// so that a leak checker sees the printer's own memory only.
void ReleasePdfLibraries();

// A sheet of paper in the printer, in 1/360 inch: the printer's 80 columns
// of pica sit in the middle of the sheet, a third of an inch below its top.
struct Sheet {
  double widthPoints = 0;  // the PDF page, in 1/72 inch
  double heightPoints = 0;
  int width = 0;
  int height = 0;
  int left = 0;  // where the leftmost print position is on the sheet
  int top = 0;   // where the top of the form is
  PrintArea area;
};

Sheet SheetOf(PaperSize paper);

// Writes pages as a PDF into `sink`, which answers kOk or the code of a
// failed write; the first failure is kept and ends the writing. The bytes
// are gathered and reach the sink in blocks of at most 64 KiB (a larger
// piece of cairo's at once), the last by Finish (or the destructor).
class PdfWriter {
 public:
  using Sink = std::function<IoCode(std::string_view bytes)>;
  PdfWriter(PaperSize paper, Sink sink);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void AddPage(const PrintedPage& page);
  // Completes the file (a document without pages gets one empty page);
  // returns kOk or the first failure.
  IoCode Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where the virtual printer writes its PDF, as the port provides it:
// `file`, an output the port has opened (a file or a device), or else the
// output `openLater` opens once there is a page (a command, so that a run
// that printed nothing starts none).
struct PdfDestination {
  std::unique_ptr<PrinterOutput> file;
  std::function<IoCode(std::unique_ptr<PrinterOutput>& out)> openLater;
};

// The virtual printer: reads the printer stream from `input` until its end
// and prints it as a PDF into the destination. A file always gets a PDF (one
// empty page when nothing was printed); a command is opened only for a
// first page. Returns kOk or the code of the first failure, of the writing,
// the closing or the command.
IoCode RunVirtualPrinter(int input, PdfDestination destination, PaperSize paper);

}  // namespace qz::platform
