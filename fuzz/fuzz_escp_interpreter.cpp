// The printer stream interpreter on arbitrary bytes: it must not crash, must
// keep every character on the sheet, print no control character, and give
// the same pages however the stream is cut into sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_pages.h"
#include "platform/printer/escp_interpreter.h"

using qz::fuzz::Check;
using qz::platform::EscpInterpreter;
using qz::platform::PrintArea;
using qz::platform::PrintedPage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses where the stream is cut: every n-th byte.
  const std::size_t step = static_cast<std::size_t>(data[0] % 16) + 1;
  const PrintArea area{80 * qz::platform::kPicaWidth, 10 * qz::platform::kSixthInch};
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<PrintedPage> whole = qz::platform::InterpretPrinterStream(stream, area);

  EscpInterpreter printer(area);
  std::vector<PrintedPage> cut;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    printer.Feed(stream.substr(at, step));
    for (auto& page : printer.TakePages()) cut.push_back(std::move(page));
  }
  printer.Finish();
  for (auto& page : printer.TakePages()) cut.push_back(std::move(page));
  Check(cut == whole);

  qz::fuzz::CheckPages(whole, area);
  return 0;
}
