// Header files and date and time formats: the format parsers with the
// input as a format, the header printer with the input as its file, and
// a header line's plan against the substitution done afresh.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/str.h"
#include "fuzz_support.h"
#include "print/dt_format.h"
#include "print/hdr.h"
#include "print/prn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qz::fuzz::WriteInput("F.HDF", data, size);
  qz::StrInit();
  qz::DtInit();

  qz::DtSetTimeFormat(input);
  qz::DtSetDateFormat(input);
  std::int32_t value = 0;
  for (std::size_t i = 0; i < size && i < 4; ++i) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 8 | data[i]);
  for (std::int32_t t : {value, 0, qz::kDtDayHundredths - 1, INT32_MIN}) {
    if (qz::DtFormatTime(t).size() > static_cast<std::size_t>(qz::kMaxStr)) __builtin_trap();
  }
  for (std::int32_t d : {value, 2'451'545, INT32_MIN, INT32_MAX}) {
    if (qz::DtFormatDate(d).size() > static_cast<std::size_t>(qz::kMaxStr)) __builtin_trap();
  }

  qz::PrnInit();
  qz::HdrInit();
  qz::PrnAssignKey("FETTEIN", "\x1b" "E");
  qz::PrnAssignKey("UNTEREIN", "\x1b-\x01");
  qz::PrnOpen("");  // no definition file: the device of the defaults
  qz::HdrSetVar(3, "FUZZ");
  qz::HdrSetVar(4, input.substr(0, 32));
  qz::HdrPrint("C:\\F.HDF");
  if (qz::prnLineCount > qz::kHdrLastLine) __builtin_trap();
  qz::PrnClose();

  // A header line's plan gives what the substitution gives afresh,
  // wherever it is taken: the input's first line as the header line, the
  // lines after it as the six values.
  std::array<std::string_view, 1 + qz::kHdrVarCount> parts{};
  std::string_view rest = input;
  for (std::size_t i = 0; i < parts.size() && !rest.empty(); ++i) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    parts[i] = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  for (std::int16_t n = 1; n <= qz::kHdrVarCount; ++n) qz::HdrSetVar(n, parts[static_cast<std::size_t>(n)]);
  std::string general(parts[0]);
  qz::HdrSubstituteVars(general);
  std::string planned;
  if (qz::HdrSubstitutePlanned(qz::HdrPlanLine(parts[0]), parts[0], planned) && planned != general) __builtin_trap();
  return 0;
}
