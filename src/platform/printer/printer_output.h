// An open printer device: what the printer ports hand out and what the
// virtual printer writes its PDF into.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/codes/dos_error.h"

namespace qz::platform {

// Why the printer last failed: where (the port and its target, as the
// user set them) and why (the system's error, or how a command ended).
struct PrinterFault {
  std::string where;
  std::string why;
};

const PrinterFault& LastPrinterFault();
// Records a failure; an empty `where` keeps the port of the last one.
void NotePrinterFault(std::string_view where, std::string_view why);
// Writes the last failure on standard error as one line, its control bytes
// as the glyphs they show: "Druckerfehler an WHERE: WHY".
void ReportPrinterFault();

// The system's error text of an errno value.
std::string SystemErrorText(int err);
// How a command that ended with wait status `status` ended, or empty when
// it ended with exit status 0.
std::string CommandEndText(int status);

// The first Write or Close that fails records why (NotePrinterFault) under
// the output's Where.
class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // Every Write reaches its target at once.
  virtual IoCode Write(std::string_view bytes) = 0;
  // Finishes the output: the file is closed, the command has ended.
  virtual IoCode Close() = 0;
  // The descriptor written to, for a process that must keep it open;
  // -1 when the output is no single descriptor.
  virtual int Descriptor() const { return -1; }
  void SetWhere(std::string where) { where_ = std::move(where); }
  const std::string& Where() const { return where_; }

 protected:
  // Records the output's first failure and returns `code`.
  IoCode Fail(IoCode code, std::string_view why);

 private:
  std::string where_;
  bool failed_ = false;
};

}  // namespace qz::platform
