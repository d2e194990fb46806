// Text files: opening and indexing any bytes, then reading every text, from
// the disk and from the memory image, and back to front.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "tex/mem_file.h"
#include "tex/tex.h"

namespace {

void ReadEveryText() {
  const int count = qz::TexTextCount();
  std::string line;
  for (int k = count; k >= 1; --k) {
    qz::TexSelectText(k);
    qz::TexReadLine(line);
    if (line.size() > 255) __builtin_trap();
  }
  qz::TexReadLine(line);  // on after the last text, or a file without texts
  if (line.size() > 255) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::WriteInput("F.TEX", data, size);
  qz::MemFileInit();
  qz::TexStart();
  qz::TexReportOff();
  qz::TexInit();
  if (qz::TexResult() != 0) return 0;
  for (std::uint8_t mode : {qz::kTexFromDisk, qz::kTexInMemory}) {
    qz::TexSetLoadMode(mode);
    std::int16_t n = 0;
    qz::TexOpen("C:\\F.TEX", n);
    if (qz::TexResult() == 0) ReadEveryText();
    qz::TexResult();
  }
  // Two copies open: closing the first moves the second's entries.
  qz::TexClose(1);
  qz::TexSelectFile(2);
  ReadEveryText();
  qz::TexDone();
  qz::TexResult();
  return 0;
}
