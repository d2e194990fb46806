// What every page a reader of the printer stream prints must hold, for the
// fuzz targets of the readers: no empty run, every character on the sheet,
// no control character.
#pragma once

#include <cstdlib>
#include <vector>

#include "platform/printer/escp_interpreter.h"

namespace qz::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline void CheckPages(const std::vector<platform::PrintedPage>& pages, const platform::PrintArea& area) {
  for (const platform::PrintedPage& page : pages) {
    for (const auto& run : page.runs) {
      Check(!run.text.empty());
      Check(run.x >= 0 && run.cellWidth > 0);
      Check(run.x + static_cast<long>(run.text.size()) * run.cellWidth <= area.width);
      Check(run.y >= 0 && run.y < area.height);
      for (char32_t c : run.text) Check(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0));
    }
  }
}

}  // namespace qz::fuzz
