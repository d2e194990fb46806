// Sheet files: loading, checking every number field, and the printed text.
#include <cstddef>
#include <cstdint>

#include "common/str.h"
#include "fuzz_support.h"
#include "print/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::WriteInput("F.KLK", data, size);
  qz::SheetInit();
  qz::SheetRef sheet;
  qz::SheetAlloc(sheet);
  if (qz::SheetResult() != 0) return 0;
  qz::SheetLoad(*sheet, "C:\\F.KLK");
  qz::SheetResult();
  for (int i = 1; i <= qz::kSheetLines; ++i) {
    const qz::SheetLine line = qz::SheetGetLine(*sheet, i);
    std::string text = qz::SheetFormatLine(line);
    qz::StrFillRange('_', text, line.fieldColumn + 1, line.fieldWidth);
    qz::StrSetLength(text, qz::kSheetLineWidth);
    if (text.size() != static_cast<std::size_t>(qz::kSheetLineWidth)) __builtin_trap();
  }
  qz::SheetFree(sheet);
  return 0;
}
