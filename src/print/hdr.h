// The page header of the printer unit: the header file with its date and
// time formats and header lines, the six header variables put in place of
// their placeholders "@VAR1" to "@VAR6", and the style codes such as "@F"
// sent as the printer's control sequences. The operations share the
// printer unit's prnError and prnLineCount.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Error codes of a header file.
constexpr std::int16_t kPrnHeaderTooShort = -10;  // fewer than the two format lines
constexpr std::int16_t kPrnHeaderTooLong = -11;   // 67 lines or more
constexpr std::int16_t kPrnHeaderBadCode = -12;   // an unknown style code, or "@" at a line's end

constexpr int kHdrVarCount = 6;
constexpr std::size_t kHdrVarMax = 80;
// File lines 3 to 67 are header lines; prnLineCount counts the file's lines.
constexpr int kHdrLastLine = 67;

// Variables 1..6 at index 0..5: date, time, file name, title, two spare.
extern std::array<std::string, kHdrVarCount> hdrVars;

// Start-up step of the header variables: all empty.
void HdrInit();

void HdrSetVar(std::int16_t n, std::string_view text);
void HdrSubstituteVars(std::string& line);
void HdrPrint(std::string_view name);

// Where a header line's placeholders are, found once for each reading of
// the header file: the first tag of each variable and the style code
// right behind it. Not `usable` where the line's own text could make a
// value form a tag.
struct HdrLinePlan {
  struct Tag {
    std::uint8_t var = 0;          // 1..6
    std::uint8_t at = 0;           // from 0
    std::uint8_t codeLength = 0;   // the "@" and its letter behind the tag: 0 to 2
  };
  bool usable = false;
  std::uint8_t count = 0;
  std::array<Tag, kHdrVarCount> tags{};  // by position in the line
};

HdrLinePlan HdrPlanLine(std::string_view line);

// HdrSubstituteVars' result for `line`, the line `plan` was made from,
// put into `out` by the plan. False, `out` left undefined, where the
// values in place could change what HdrSubstituteVars does: a value with
// an "@", values that reach another tag or its code, a line that grows
// to the 255 characters.
bool HdrSubstitutePlanned(const HdrLinePlan& plan, std::string_view line, std::string& out);

}  // namespace qz
