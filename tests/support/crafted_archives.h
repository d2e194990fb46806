// Archives written byte by byte, for media whose headers no tool would
// write: sizes that are negative, absurd or wrong, and wrong checksums.
// The checksums are computed here, independently of what reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::test {

// CRC-16 as LHA uses it (polynomial 0xA001, reflected, starting at 0).
std::uint16_t Crc16(const std::string& bytes);
// CRC-32 as ZIP and 7-Zip use it.
std::uint32_t Crc32(const std::string& bytes);

// One member of an LHA archive with a level-2 header, stored (-lh0-).
struct LhaMember {
  std::string name;
  std::string data;  // the bytes stored after the header
  // The sizes the header declares; -2 (the default) is data's size. With
  // `sizes64`, both go into the 64-bit size extension (the 32-bit fields
  // then hold 0), so every value an int64 holds can be declared.
  std::int64_t original = -2;
  std::int64_t packed = -2;
  bool sizes64 = false;
  // The CRC-16 of the data the header declares; -1: the right one.
  std::int32_t crc = -1;
};
// The archive of `members`, ended by the zero byte of its end.
std::string LhaArchive(const std::vector<LhaMember>& members);

// A 7-Zip archive of one file `name` stored (the copy coder) with the
// bytes `data`, whose folder declares `unpackSize` bytes unpacked.
std::string SevenZipStored(const std::string& name, const std::string& data, std::uint64_t unpackSize);

}  // namespace qz::test
