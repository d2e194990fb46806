/*
 * Compares the memory console's text rows and attributes with expected rows and returns a readable
 * report, empty when all match, so that a test can compare it with an empty string.
 */
#include "screen_harness.h"

namespace qz::test {

std::string ScreenDiff(const platform::MemoryDevice& dev, const std::vector<std::string>& rows, bool rest) {
  std::string report;
  const int last = rest ? platform::kScreenRows : static_cast<int>(rows.size());
  for (int r = 1; r <= last; ++r) {
    std::string want = r <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r - 1)] : "";
    while (!want.empty() && want.back() == ' ') want.pop_back();
    const std::string got = dev.Row(r);
    if (got != want) report += "row " + std::to_string(r) + ": got  \"" + got + "\"\n       want \"" + want + "\"\n";
  }
  return report;
}

std::string AttrDiff(const platform::MemoryDevice& dev, const std::vector<std::string>& rows) {
  std::string report;
  const std::string all = dev.ScreenAttrs();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A row takes 161 characters, 160 hex digits and one separator, so the second row starts at
    // 161. Only as much as the expected prefix is compared.
    const std::string got = all.substr(r * 161, 160);
    if (got.compare(0, rows[r].size(), rows[r]) != 0)
      report += "row " + std::to_string(r + 1) + " attributes: got  " + got.substr(0, rows[r].size()) + "\n       want " + rows[r] + "\n";
  }
  return report;
}

}  // namespace qz::test
