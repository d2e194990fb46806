// A drive folder for fuzz targets that read their input as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::fuzz {

// Maps C: onto a private folder (once) and writes `data` to the file
// `name` in its root.
void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace qz::fuzz
