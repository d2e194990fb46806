#include "crafted_archives.h"

#include <array>

namespace qz::test {
namespace {

void Le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLe(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 7-Zip NUMBER: one byte below 0x80, else 0xFF and eight bytes.
void Number(std::string& out, std::uint64_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
    return;
  }
  out += '\xFF';
  Le(out, value, 8);
}

}  // namespace

std::uint16_t Crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

std::string LhaArchive(const std::vector<LhaMember>& members) {
  std::string out;
  for (const LhaMember& m : members) {
    const auto size = static_cast<std::int64_t>(m.data.size());
    const std::int64_t original = m.original == -2 ? size : m.original;
    const std::int64_t packed = m.packed == -2 ? size : m.packed;
    // The extended headers: identifier, data, then the size of the next.
    std::vector<std::string> ext;
    ext.push_back(std::string("\x00\x00\x00", 3));  // the header's CRC, set below
    ext.push_back("\x01" + m.name);
    if (m.sizes64) {
      std::string sizes = "\x42";
      Le(sizes, static_cast<std::uint64_t>(packed), 8);
      Le(sizes, static_cast<std::uint64_t>(original), 8);
      ext.push_back(sizes);
    }
    std::size_t total = 26;
    for (const std::string& e : ext) total += e.size() + 2;
    std::string h;
    Le(h, total, 2);
    h += "-lh0-";
    Le(h, m.sizes64 ? 0 : static_cast<std::uint64_t>(packed), 4);
    Le(h, m.sizes64 ? 0 : static_cast<std::uint64_t>(original), 4);
    Le(h, 1700000000, 4);  // the time, in seconds since 1970
    h += '\x20';
    h += '\x02';  // level 2
    Le(h, m.crc >= 0 ? static_cast<std::uint32_t>(m.crc) : Crc16(m.data), 2);
    h += 'U';  // made on Unix
    Le(h, ext[0].size() + 2, 2);
    std::size_t crcAt = 0;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      if (i == 0) crcAt = h.size() + 1;
      h += ext[i];
      Le(h, i + 1 < ext.size() ? ext[i + 1].size() + 2 : 0, 2);
    }
    PutLe(h, crcAt, Crc16(h), 2);
    out += h + m.data;
  }
  return out + '\0';
}

std::string SevenZipStored(const std::string& name, const std::string& data, std::uint64_t unpackSize) {
  std::string header = "\x01\x04";  // header, main streams
  header += "\x06";                 // pack info: at 0, one stream
  Number(header, 0);
  Number(header, 1);
  header += "\x09";
  Number(header, data.size());
  header += '\0';
  header += "\x07\x0B";  // unpack info: one folder, in place
  Number(header, 1);
  header += '\0';
  Number(header, 1);              // one coder
  header += std::string("\x01\x00", 2);  // an id of one byte: copy
  header += "\x0C";
  Number(header, unpackSize);
  header += '\0';
  header += "\x08\x0A\x01";  // sub-streams: the CRC of the one file
  Le(header, Crc32(data), 4);
  header += '\0';
  header += '\0';  // end of the streams
  header += "\x05";  // files: one, its name
  Number(header, 1);
  std::string names(1, '\0');  // not external
  for (const char c : name) {
    names += c;
    names += '\0';
  }
  names += std::string(2, '\0');
  header += "\x11";
  Number(header, names.size());
  header += names;
  header += '\0';
  header += '\0';  // end of the files, of the header
  std::string start;
  Le(start, data.size(), 8);  // the header's offset after the signature's 32 bytes
  Le(start, header.size(), 8);
  Le(start, Crc32(header), 4);
  std::string out = std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  Le(out, Crc32(start), 4);
  return out + start + data + header;
}

}  // namespace qz::test
