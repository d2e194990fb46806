// Helpers of the fuzz targets: a drive folder for those that read their
// input as a file, a reader for those that draw their settings from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::fuzz {

// Maps C: onto a private folder (once) and writes `data` to the file
// `name` in its root.
void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// The input byte by byte; 0 once it is used up.
struct ByteReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  bool More() const { return pos < size; }
};

}  // namespace qz::fuzz
