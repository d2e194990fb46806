#include "platform/printer/printer_output.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "platform/host/text/user_text.h"

namespace qz::platform {
namespace {

// Never destroyed: a printer still open at the program's end is closed
// by a static destructor, which may record a failure.
PrinterFault& Fault() {
  static auto* fault = new PrinterFault;
  return *fault;
}

}  // namespace

const PrinterFault& LastPrinterFault() { return Fault(); }

void NotePrinterFault(std::string_view where, std::string_view why) {
  if (!where.empty()) Fault().where = std::string(where);
  Fault().why = std::string(why);
}

void ReportPrinterFault() {
  std::fflush(stdout);
  // The target and the system's words come from outside: shown, not acted on.
  ReportOnStandardError("Druckerfehler an " + Fault().where + ": " + Fault().why);
  std::fflush(stderr);
}

std::string SystemErrorText(int err) { return std::strerror(err); }

std::string CommandEndText(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? "" : "der Befehl endete mit Status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return "der Befehl wurde durch Signal " + std::to_string(WTERMSIG(status)) + " beendet";
  return "der Befehl endete nicht";
}

IoCode PrinterOutput::Fail(IoCode code, std::string_view why) {
  if (!failed_) NotePrinterFault(where_.empty() ? std::string_view("?") : std::string_view(where_), why);
  failed_ = true;
  return code;
}

}  // namespace qz::platform
