// Screens of the memory console compared as a user sees them: the
// 80 x 25 cells as text lines (UTF-8 glyphs) and, where it matters, as
// their attributes.
#pragma once

#include <string>
#include <vector>

#include "platform/console/memory_device.h"

namespace qz::test {

// Empty when the screen's first rows are `rows` (trailing blanks of a row
// do not count; rows below those given must be blank unless `rest` is
// false); otherwise a report of the rows that differ.
std::string ScreenDiff(const platform::MemoryDevice& dev, const std::vector<std::string>& rows, bool rest = true);

// The same for attributes: each expected row is 80 two-digit hex numbers
// or a shorter prefix of them.
std::string AttrDiff(const platform::MemoryDevice& dev, const std::vector<std::string>& rows);

}  // namespace qz::test
