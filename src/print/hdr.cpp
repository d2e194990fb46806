#include "print/hdr.h"

#include <algorithm>
#include <utility>

#include "common/str.h"
#include "platform/host/ascii.h"
#include "platform/host/dos_error.h"
#include "platform/host/files.h"
#include "print/dt_format.h"
#include "print/prn.h"

namespace qz {

std::array<std::string, kHdrVarCount> hdrVars;

namespace {

constexpr char kCodeMark = '@';
constexpr std::string_view kVarTag = "@VAR";
constexpr int kTagLength = 5;  // "@VAR" and its digit
constexpr std::int16_t kDateVar = 1;
constexpr std::int16_t kTimeVar = 2;

// The style codes of a header line and the sequence each sends; upper and
// lower case differ.
constexpr std::array<std::pair<std::string_view, PrnCode>, 16> kStyleCodes = {{
    {"@A", PrnCode::kSchoen},    {"@B", PrnCode::kBreitEin},  {"@b", PrnCode::kBreitAus},
    {"@D", PrnCode::kDoppelEin}, {"@d", PrnCode::kDoppelAus}, {"@E", PrnCode::kElite},
    {"@F", PrnCode::kFettEin},   {"@f", PrnCode::kFettAus},   {"@K", PrnCode::kKursivEin},
    {"@k", PrnCode::kKursivAus}, {"@N", PrnCode::kNormal},    {"@P", PrnCode::kPica},
    {"@S", PrnCode::kSchmalEin}, {"@s", PrnCode::kSchmalAus}, {"@U", PrnCode::kUnterEin},
    {"@u", PrnCode::kUnterAus},
}};

// The sequence of a style code; false when it is none.
bool StyleSequence(std::string_view code, std::string& sequence) {
  for (const auto& [text, prnCode] : kStyleCodes) {
    if (text == code) {
      sequence = PrnCodeTable(prnCode);
      return true;
    }
  }
  return false;
}

// The position (from 1) of the first `tag` (upper case) in `line`, its
// letters a..z in either case there; 0 when there is none.
int TagPosition(std::string_view line, std::string_view tag) {
  const auto sameIgnoringCase = [](char t, char c) { return t == platform::UpperAsciiChar(c); };
  for (auto at = line.find(tag[0]); at != std::string_view::npos; at = line.find(tag[0], at + 1)) {
    const std::string_view here = line.substr(at);
    if (here.size() >= tag.size() && std::equal(tag.begin(), tag.end(), here.begin(), sameIgnoringCase)) {
      return static_cast<int>(at) + 1;
    }
  }
  return 0;
}

// Ends the header with `code` pending.
void Stop(platform::TextReader& file, std::int16_t code) {
  file.Close();
  prnError = code;
}

// Reads the next line of the file, its comment cut off. False (with the
// code pending and the file closed) when the reading fails.
bool ReadCut(platform::TextReader& file, std::string& line) {
  if (const platform::IoCode rc = file.ReadLine(line); rc != platform::kOk) {
    Stop(file, rc);
    return false;
  }
  PrnStripComment(line);
  return true;
}

// Whether the file has a further line; a failing read ends the header with
// its code (`failed`).
bool HasLine(platform::TextReader& file, bool& failed) {
  platform::IoCode code = platform::kOk;
  const bool atEnd = file.AtEnd(code);
  failed = code != platform::kOk;
  if (failed) Stop(file, code);
  return !atEnd;
}

// Sends one header line with its style codes as sequences. False when the
// header stops here: a failed write or an unknown code, its error pending.
bool SendHeaderLine(std::string_view line) {
  while (!line.empty()) {
    const auto at = line.find(kCodeMark);
    if (at == std::string_view::npos) {
      PrnSend(line);
      return prnError == 0;
    }
    PrnSend(line.substr(0, at));
    if (prnError != 0) return false;
    std::string sequence;
    if (!StyleSequence(line.substr(at, 2), sequence)) {
      prnError = kPrnHeaderBadCode;
      return false;
    }
    PrnSend(sequence);
    if (prnError != 0) return false;
    line.remove_prefix(std::min(at + 2, line.size()));
  }
  return true;
}

}  // namespace

void HdrInit() {
  for (auto& v : hdrVars) v.clear();
}

void HdrSetVar(std::int16_t n, std::string_view text) {
  if (n < 1 || n > kHdrVarCount || text.size() > kHdrVarMax) return;
  hdrVars[static_cast<std::size_t>(n - 1)] = std::string(text);
}

void HdrSubstituteVars(std::string& line) {
  char tag[kTagLength];
  std::copy(kVarTag.begin(), kVarTag.end(), tag);
  for (int n = 1; n <= kHdrVarCount; ++n) {
    tag[kTagLength - 1] = static_cast<char>('0' + n);
    const int p = TagPosition(line, std::string_view(tag, kTagLength));
    if (p == 0) continue;
    std::string value = hdrVars[static_cast<std::size_t>(n - 1)];
    // A style code right behind the tag goes with the value, so that a
    // longer value does not cover it.
    const auto after = static_cast<std::size_t>(p - 1 + kTagLength);
    if (after < line.size() && line[after] == kCodeMark) value += line.substr(after, 2);
    const int width = std::max(static_cast<int>(value.size()), kTagLength);
    StrFillRange(' ', line, p, width);
    StrOverwrite(value, line, p);
  }
  StrTrimRight(line);
}

void HdrPrint(std::string_view name) {
  prnLineCount = 0;
  // An empty name (only from a faulty product text file) names no header
  // file: the sheet is printed without a header.
  if (name.empty()) {
    prnError = platform::kFileNotFound;
    return;
  }
  platform::TextReader file;
  prnError = file.Open(name);
  if (prnError != 0) return;

  bool failed = false;
  std::string line;
  if (!HasLine(file, failed)) {
    if (!failed) Stop(file, kPrnHeaderTooShort);
    return;
  }
  if (!ReadCut(file, line)) return;
  DtSetDateFormat(line);
  if (!HasLine(file, failed)) {
    if (!failed) Stop(file, kPrnHeaderTooShort);
    return;
  }
  if (!ReadCut(file, line)) return;
  DtSetTimeFormat(line);

  HdrSetVar(kDateVar, DtFormatDate(DtToday()));
  HdrSetVar(kTimeVar, DtFormatTime(DtNow()));
  PrnSend(prnCarriageReturn);
  prnError = 0;

  prnLineCount = 2;
  while (prnLineCount < kHdrLastLine && HasLine(file, failed)) {
    ++prnLineCount;
    if (!ReadCut(file, line)) return;
    StrExpandTabs(line);
    HdrSubstituteVars(line);
    // A failed write stops the header as an unknown code does, so that a
    // printer fault stays pending instead of being overwritten.
    if (!SendHeaderLine(line)) {
      file.Close();
      return;
    }
    PrnSendLine("");
    if (prnError != 0) {
      file.Close();
      return;
    }
  }
  if (failed) return;
  prnError = file.Close();
  // Line 67 was printed, but a file that long is faulty all the same.
  if (prnError == 0 && prnLineCount >= kHdrLastLine) prnError = kPrnHeaderTooLong;
}

}  // namespace qz
