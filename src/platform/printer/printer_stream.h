// The virtual printer's reading of one job: it tells from the job's bytes
// which printer it was written for (a laser printer's PCL, or the
// dot-matrix commands of Epson and IBM printers) and hands the whole job to
// that reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/escp_interpreter.h"
#include "platform/printer/pcl_interpreter.h"

namespace qz::platform {

enum class PrinterLanguage { kUndecided, kEscp, kPcl };

// The language a job that begins with `start` is written in, looked for
// from byte `from` on; `from` becomes where the look goes on when more of
// the job comes. A job is PCL when it begins with the reset ESC E or when
// a command has PCL's parameterised form (ESC & or ESC * with a group
// letter, ESC ( or ESC ) with a value or a group letter and a value, the
// job start ESC %-); the first other command, a form feed, or `complete`
// (the job has ended) make it ESC/P. Commands that both languages have
// (ESC E after the start, ESC 9, ESC =) leave it open.
PrinterLanguage LanguageOf(std::string_view start, std::size_t& from, bool complete);

class PrinterStream {
 public:
  explicit PrinterStream(PrintArea area = {});

  void Feed(std::string_view bytes);
  void Finish();
  std::vector<PrintedPage> TakePages();
  std::vector<std::string> TakeUnknown();
  JobCounts Counts() const;
  PrinterLanguage Language() const { return language_; }

 private:
  void Decide(PrinterLanguage language);

  PrinterLanguage language_ = PrinterLanguage::kUndecided;
  std::string held_;  // the job while its language is open
  std::size_t looked_ = 0;
  EscpInterpreter escp_;
  PclInterpreter pcl_;
};

// The name of a language in the printer's messages.
const char* LanguageName(PrinterLanguage language);

}  // namespace qz::platform
