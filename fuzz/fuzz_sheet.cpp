// Sheet files: loading, checking every number field, and the printed text.
// The ways that stand for a longer one must agree with it: a line read in
// place with one read into a string, a printed line put in place with its
// formatted text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/str.h"
#include "fuzz_support.h"
#include "platform/host/dos/files.h"
#include "print/qzp.h"
#include "print/sheet.h"

namespace {

// Reads the file by ReadLine and by ReadLineView side by side.
void CompareLineReads() {
  qz::platform::TextReader copied, inPlace;
  if (copied.Open("C:\\F.KLK") != 0 || inPlace.Open("C:\\F.KLK") != 0) return;
  std::string line, room;
  for (;;) {
    qz::platform::IoCode code = 0, codeInPlace = 0;
    const bool end = copied.AtEnd(code);
    if (end != inPlace.AtEnd(codeInPlace) || code != codeInPlace) __builtin_trap();
    if (end) break;
    std::string_view view;
    if (copied.ReadLine(line) != inPlace.ReadLineView(view, room) || view != line) __builtin_trap();
  }
  copied.Close();
  inPlace.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::fuzz::WriteInput("F.KLK", data, size);
  CompareLineReads();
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
    qz::SheetResult();
    std::string put(text.size(), '?'), room;
    qz::QzpPutLine(line, put.data(), room);
    if (put != text) __builtin_trap();
    qz::SheetResult();
  }
  qz::SheetFree(sheet);
  return 0;
}
