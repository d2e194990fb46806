// The laser printer's reader on arbitrary bytes: it must not crash, must
// keep every character on the sheet, print no control character, and give
// the same pages and the same counts however the stream is cut into sends;
// the reader that tells the language apart must agree with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_pages.h"
#include "platform/printer/pcl_interpreter.h"
#include "platform/printer/printer_stream.h"

using qz::fuzz::Check;
using qz::platform::PclInterpreter;
using qz::platform::PrintArea;
using qz::platform::PrintedPage;
using qz::platform::PrinterStream;

namespace {

template <class Reader>
std::vector<PrintedPage> Read(Reader& reader, std::string_view stream, std::size_t step) {
  std::vector<PrintedPage> pages;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    reader.Feed(stream.substr(at, step));
    for (auto& page : reader.TakePages()) pages.push_back(std::move(page));
    (void)reader.TakeUnknown();
  }
  reader.Finish();
  for (auto& page : reader.TakePages()) pages.push_back(std::move(page));
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses where the stream is cut: every n-th byte.
  const std::size_t step = static_cast<std::size_t>(data[0] % 16) + 1;
  const PrintArea area{80 * qz::platform::kPicaWidth, 10 * qz::platform::kSixthInch};
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  PclInterpreter whole(area);
  const std::vector<PrintedPage> wholePages = Read(whole, stream, stream.size());
  PclInterpreter cut(area);
  Check(Read(cut, stream, step) == wholePages);
  Check(cut.Counts().glyphs == whole.Counts().glyphs && cut.Counts().textBytes == whole.Counts().textBytes);

  qz::fuzz::CheckPages(wholePages, area);

  PrinterStream chooser(area);
  const std::vector<PrintedPage> chosen = Read(chooser, stream, step);
  PrinterStream chooserWhole(area);
  Check(Read(chooserWhole, stream, stream.size()) == chosen);
  Check(chooser.Language() == chooserWhole.Language());
  if (chooser.Language() == qz::platform::PrinterLanguage::kPcl) Check(chosen == wholePages);
  return 0;
}
