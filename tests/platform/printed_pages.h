// The pages a reader of the printer stream prints, as text for the tests
// of the virtual printer's readers.
#pragma once

#include <string>
#include <vector>

#include "platform/host/text/cp437.h"
#include "platform/printer/escp_interpreter.h"

namespace qz::test {

// One line a run: "y,x wWIDTH BIU text" (a style letter or "-"), pages
// introduced by "page N".
inline std::string Describe(const std::vector<platform::PrintedPage>& pages) {
  std::string out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    out += "page " + std::to_string(p + 1) + "\n";
    for (const platform::TextRun& run : pages[p].runs) {
      out += std::to_string(run.y) + "," + std::to_string(run.x) + " w" + std::to_string(run.cellWidth) + " " +
             (run.style.bold ? "B" : "-") + (run.style.italic ? "I" : "-") + (run.style.underline ? "U" : "-") + " ";
      for (char32_t c : run.text) platform::AppendUtf8(out, c);
      out += "\n";
    }
  }
  return out;
}

// What `reader` prints of the sends, fed one after the other.
template <class Reader>
std::string PrintedBy(Reader& reader, const std::vector<std::string>& sends) {
  std::vector<platform::PrintedPage> pages;
  for (const std::string& s : sends) {
    reader.Feed(s);
    for (auto& page : reader.TakePages()) pages.push_back(std::move(page));
  }
  reader.Finish();
  for (auto& page : reader.TakePages()) pages.push_back(std::move(page));
  return Describe(pages);
}

}  // namespace qz::test
