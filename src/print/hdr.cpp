#include "print/hdr.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "common/str.h"
#include "platform/host/text/ascii.h"
#include "platform/host/dos/dir_cache.h"
#include "platform/host/dos/drives.h"
#include "platform/host/codes/dos_error.h"
#include "platform/host/dos/files.h"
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

// The style codes by their letter: the code's place in kStyleCodes plus
// one, 0 for a letter that is none.
constexpr std::array<std::uint8_t, 256> kStyleLetters = [] {
  std::array<std::uint8_t, 256> letters{};
  for (std::size_t i = 0; i < kStyleCodes.size(); ++i) {
    letters[static_cast<unsigned char>(kStyleCodes[i].first[1])] = static_cast<std::uint8_t>(i + 1);
  }
  return letters;
}();

// The sequence of a style code; nullptr when it is none.
const std::string* StyleSequence(std::string_view code) {
  if (code.size() != 2 || code[0] != kCodeMark) return nullptr;
  const std::uint8_t index = kStyleLetters[static_cast<unsigned char>(code[1])];
  return index == 0 ? nullptr : &PrnCodeTable(kStyleCodes[index - 1].second);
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

// Whether `text` ("@" and at most three letters) is the start of a tag,
// the letters in either case.
bool BeginsVarTag(std::string_view text) {
  return text.size() <= kVarTag.size() && std::equal(text.begin(), text.end(), kVarTag.begin(), [](char c, char t) {
           return platform::UpperAsciiChar(c) == t;
         });
}

// The header file as read: its first lines (at most to the last header
// line) with their comments cut off, tabs expanded in the header lines,
// and how the reading ended. Kept between sheets for as long as the file
// is the one that was read: the same file, size and times, read after the
// untrusted window that followed its last change.
struct HdrFile {
  std::string name;
  platform::FileStamp stamp;
  bool kept = false;
  std::vector<std::string> lines;
  // The plans of the header lines, one for each line from the third.
  std::vector<HdrLinePlan> plans;
  // A read failed after `lines` (its code in endCode); else endCode is
  // the result of the closing.
  bool readFailed = false;
  platform::IoCode endCode = platform::kOk;
};

HdrFile hdrFile;
platform::FileWatch hdrWatch;
// Room for a header line and a value, kept from sheet to sheet.
std::string hdrLine;
std::string hdrValue;

// Reads the header file `name` into hdrFile; false (its code pending)
// when it cannot be opened.
bool HdrRead(std::string_view name) {
  hdrFile = HdrFile{};
  const std::int64_t readStart = platform::StampClockNs();
  platform::TextReader file;
  if (const platform::IoCode code = file.Open(name); code != platform::kOk) {
    prnError = code;
    return false;
  }
  std::string line;
  while (hdrFile.lines.size() < static_cast<std::size_t>(kHdrLastLine)) {
    platform::IoCode code = platform::kOk;
    const bool atEnd = file.AtEnd(code);
    if (code == platform::kOk && !atEnd) code = file.ReadLine(line);
    if (code != platform::kOk) {
      hdrFile.readFailed = true;
      hdrFile.endCode = code;
      file.Close();
      return true;
    }
    if (atEnd) break;
    PrnStripComment(line);
    if (hdrFile.lines.size() >= 2) {
      StrExpandTabs(line);
      hdrFile.plans.push_back(HdrPlanLine(line));
    }
    hdrFile.lines.push_back(line);
  }
  platform::FileStamp stamp;
  const bool stamped = file.OpenedStamp(stamp);
  hdrFile.endCode = file.Close();
  // Only a file read without fault, and not a device, is kept.
  hdrFile.kept = stamped && hdrFile.endCode == platform::kOk && platform::DeviceOf(name) == platform::DosDevice::kNone &&
                 platform::ReadAfterWindow(stamp.changed, readStart);
  hdrFile.name = std::string(name);
  hdrFile.stamp = stamp;
  return true;
}

// The header file `name`, read again unless the one kept is still it;
// false (its code pending) when it cannot be opened.
bool HdrFileNow(std::string_view name) {
  if (hdrFile.kept && hdrFile.name == name) {
    platform::FileStamp now;
    if (hdrWatch.Look(name, now) == platform::kOk && now == hdrFile.stamp) return true;
  }
  return HdrRead(name);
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
    // An empty piece sends nothing and leaves prnError as it is.
    if (at != 0) {
      PrnSend(line.substr(0, at));
      if (prnError != 0) return false;
    }
    const std::string* sequence = StyleSequence(line.substr(at, 2));
    if (sequence == nullptr) {
      prnError = kPrnHeaderBadCode;
      return false;
    }
    if (!sequence->empty()) {
      PrnSend(*sequence);
      if (prnError != 0) return false;
    }
    line.remove_prefix(std::min(at + 2, line.size()));
  }
  return true;
}

}  // namespace

void HdrInit() {
  for (auto& v : hdrVars) v.clear();
  hdrFile = HdrFile{};
  hdrWatch = platform::FileWatch{};
}

void HdrSetVar(std::int16_t n, std::string_view text) {
  if (n < 1 || n > kHdrVarCount || text.size() > kHdrVarMax) return;
  hdrVars[static_cast<std::size_t>(n - 1)].assign(text);
}

void HdrSubstituteVars(std::string& line) {
  char tag[kTagLength];
  std::copy(kVarTag.begin(), kVarTag.end(), tag);
  for (int n = 1; n <= kHdrVarCount; ++n) {
    // No tag is left to find in a line without a mark; nothing but a
    // value put in could bring one.
    if (line.find(kCodeMark) == std::string::npos) break;
    tag[kTagLength - 1] = static_cast<char>('0' + n);
    const int p = TagPosition(line, std::string_view(tag, kTagLength));
    if (p == 0) continue;
    std::string& value = hdrValue;
    value.assign(hdrVars[static_cast<std::size_t>(n - 1)]);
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

HdrLinePlan HdrPlanLine(std::string_view line) {
  HdrLinePlan plan;
  // Only a line that stays below the 255 characters is planned: at the
  // limit the general way cuts values short.
  if (line.size() >= static_cast<std::size_t>(kMaxStr)) return plan;
  char tag[kTagLength];
  std::copy(kVarTag.begin(), kVarTag.end(), tag);
  for (int n = 1; n <= kHdrVarCount; ++n) {
    tag[kTagLength - 1] = static_cast<char>('0' + n);
    const int p = TagPosition(line, std::string_view(tag, kTagLength));
    if (p == 0) continue;
    const auto at = static_cast<std::size_t>(p - 1);
    // An "@" shortly before the tag, with the start of "VAR" behind it,
    // could make a tag with the value's first letters.
    for (std::size_t q = at >= kVarTag.size() ? at - kVarTag.size() : 0; q < at; ++q) {
      if (line[q] == kCodeMark && BeginsVarTag(line.substr(q, at - q))) return plan;
    }
    HdrLinePlan::Tag placed{.var = static_cast<std::uint8_t>(n), .at = static_cast<std::uint8_t>(at)};
    const std::size_t after = at + kTagLength;
    if (after < line.size() && line[after] == kCodeMark) {
      placed.codeLength = static_cast<std::uint8_t>(std::min<std::size_t>(2, line.size() - after));
      // The code goes with the value: it must not begin a tag itself.
      if (placed.codeLength == 2) {
        const char letter = platform::UpperAsciiChar(line[after + 1]);
        if (letter == kCodeMark || letter == 'V') return plan;
      }
    }
    // Kept in the order of the line.
    std::size_t i = plan.count++;
    for (; i > 0 && plan.tags[i - 1].at > placed.at; --i) plan.tags[i] = plan.tags[i - 1];
    plan.tags[i] = placed;
  }
  plan.usable = true;
  return plan;
}

bool HdrSubstitutePlanned(const HdrLinePlan& plan, std::string_view line, std::string& out) {
  if (!plan.usable) return false;
  const auto tags = std::span(plan.tags).first(plan.count);
  // Each value with its code and blanks must stay clear of every other
  // tag and code, and bring no "@" of its own.
  std::size_t end = line.size();
  std::size_t free = 0;
  for (const HdrLinePlan::Tag& tag : tags) {
    const std::string& value = hdrVars[tag.var - 1U];
    if (tag.at < free || value.find(kCodeMark) != std::string::npos) return false;
    const std::size_t width = std::max<std::size_t>(value.size() + tag.codeLength, kTagLength);
    free = tag.at + std::max<std::size_t>(width, kTagLength + tag.codeLength);
    end = std::max(end, tag.at + width);
  }
  if (end >= static_cast<std::size_t>(kMaxStr)) return false;
  out.assign(line);
  if (out.size() < end) out.resize(end, ' ');
  for (const HdrLinePlan::Tag& tag : tags) {
    const std::string& value = hdrVars[tag.var - 1U];
    auto to = out.begin() + tag.at;
    to = std::copy(value.begin(), value.end(), to);
    const std::string_view code = line.substr(tag.at + kTagLength, tag.codeLength);
    to = std::copy(code.begin(), code.end(), to);
    const auto width = static_cast<std::ptrdiff_t>(std::max<std::size_t>(value.size() + tag.codeLength, kTagLength));
    std::fill(to, out.begin() + tag.at + width, ' ');
  }
  StrTrimRight(out);
  return true;
}

void HdrPrint(std::string_view name) {
  prnLineCount = 0;
  // An empty name (only from a faulty product text file) names no header
  // file: the sheet is printed without a header.
  if (name.empty()) {
    prnError = platform::kFileNotFound;
    return;
  }
  if (!HdrFileNow(name)) return;
  const std::vector<std::string>& lines = hdrFile.lines;
  // Where the file's lines run out: a read failure, or too few lines.
  const std::int16_t shortEnd = hdrFile.readFailed ? hdrFile.endCode : kPrnHeaderTooShort;
  if (lines.empty()) {
    prnError = shortEnd;
    return;
  }
  DtSetDateFormat(lines[0]);
  if (lines.size() < 2) {
    prnError = shortEnd;
    return;
  }
  DtSetTimeFormat(lines[1]);

  HdrSetVar(kDateVar, DtDateText(DtToday()));
  HdrSetVar(kTimeVar, DtTimeText(DtNow()));
  PrnSend(prnCarriageReturn);
  prnError = 0;

  prnLineCount = 2;
  std::string& line = hdrLine;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    ++prnLineCount;
    if (!HdrSubstitutePlanned(hdrFile.plans[i - 2], lines[i], line)) {
      line = lines[i];
      HdrSubstituteVars(line);
    }
    // A failed write stops the header as an unknown code does, so that a
    // printer fault stays pending instead of being overwritten.
    if (!SendHeaderLine(line)) return;
    PrnSendLine("");
    if (prnError != 0) return;
  }
  // A read failure, or the closing's result.
  prnError = hdrFile.endCode;
  // Line 67 was printed, but a file that long is faulty all the same.
  if (prnError == 0 && prnLineCount >= kHdrLastLine) prnError = kPrnHeaderTooLong;
}

}  // namespace qz
