// Header files and date and time formats: the format parsers with the
// input as a format, and the header printer with the input as its file.
#include <climits>
#include <cstddef>
#include <cstdint>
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
  return 0;
}
