// Printer definition files: reading, parsing and the initial sequences.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "print/prn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::WriteInput("QZ.PDF", data, size);
  qz::PrnInit();
  qz::PrnOpen("QZ.PDF");
  qz::PrnResult();
  // A definition may name any device; only the port is opened here.
  if (qz::prnDevice.size() > qz::kPrnMaxDeviceName) __builtin_trap();
  qz::PrnSendLine("x");
  qz::PrnClose();
  return 0;
}
