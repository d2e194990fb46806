// Archives as the medium of drive A:: any bytes as the medium file (ZIP,
// LHA, 7-Zip, TAR, ISO 9660 as libarchive reads them), or, by the first
// byte, LHA and 7-Zip headers built from the input with right checksums,
// so that what they declare reaches the reader: sizes of -1, absurd ones
// and ones the data do not bear out, wrong data CRCs, and names that are
// DOS device names (CON.TXT, NUL.KLK, PRN, AUX, LPT1). Every directory is
// searched and every file read to its end through the file operations:
// no crash, no hang, no read past a declared size, and an entry found on
// the drive is always opened as that entry, never as a device.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crafted_archives.h"
#include "fuzz_support.h"
#include "platform/host/dos/dir_search.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/volume/medium.h"

namespace {

namespace pf = qz::platform;

const char* const kNames[] = {"CON",  "CON.TXT", "con.txt", "NUL.TXT", "NUL.KLK", "PRN.KLK", "AUX.DAT",
                              "LPT1.X", "LPT3",  "A.TXT",   "QZ.TEX",  "D/CON.TXT", "D/X.KLK", "CON/A.TXT"};

std::int64_t DeclaredSize(qz::fuzz::ByteReader& in, std::size_t real) {
  switch (in.Byte() % 8) {
    case 0: return -1;
    case 1: return INT64_MIN;
    case 2: return std::int64_t{1} << 62;
    case 3: return static_cast<std::int64_t>(real) + in.Byte();
    case 4: return static_cast<std::int64_t>(real) - in.Byte();
    case 5: {
      std::uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v = (v << 8) | in.Byte();
      return static_cast<std::int64_t>(v);
    }
    default: return -2;  // the data's own size
  }
}

std::string Name(qz::fuzz::ByteReader& in) {
  const std::uint8_t pick = in.Byte();
  if (pick < 200) return kNames[pick % (sizeof kNames / sizeof kNames[0])];
  std::string name;
  for (std::uint8_t n = in.Byte() % 16; n > 0; --n) name += static_cast<char>(in.Byte());
  return name;
}

std::string Data(qz::fuzz::ByteReader& in) {
  std::string data;
  for (std::size_t n = in.Byte() * 4u; n > 0 && in.More(); --n) data += static_cast<char>(in.Byte());
  return data;
}

std::string Crafted(qz::fuzz::ByteReader& in) {
  if (in.Byte() % 4 == 0) {
    const std::string name = Name(in);
    const std::string data = Data(in);
    const std::int64_t size = DeclaredSize(in, data.size());
    return qz::test::SevenZipStored(name, data, size == -2 ? data.size() : static_cast<std::uint64_t>(size));
  }
  std::vector<qz::test::LhaMember> members;
  for (std::uint8_t n = in.Byte() % 4 + 1; n > 0; --n) {
    qz::test::LhaMember m;
    m.name = Name(in);
    m.data = Data(in);
    const std::uint8_t how = in.Byte();
    m.sizes64 = (how & 1) != 0;
    m.original = DeclaredSize(in, m.data.size());
    if ((how & 2) != 0) m.packed = DeclaredSize(in, m.data.size());
    if ((how & 4) != 0) m.crc = in.Byte();
    if (!m.sizes64) {
      // The 32-bit fields hold what they can.
      if (m.original != -2) m.original &= 0xFFFFFFFF;
      if (m.packed != -2) m.packed &= 0xFFFFFFFF;
    }
    members.push_back(std::move(m));
  }
  return qz::test::LhaArchive(members);
}

void Walk(const std::string& dir, int depth) {
  pf::DirSearch search;
  std::vector<pf::SearchRec> found;
  for (pf::IoCode c = search.First(pf::Drives(), dir + "*.*", pf::kAttrAny); c != pf::kNoMoreFiles && found.size() < 64;
       c = search.Next()) {
    if (c != pf::kOk) {
      if (search.Current().name.empty()) break;
      continue;
    }
    found.push_back(search.Current());
  }
  for (const pf::SearchRec& rec : found) {
    if (rec.name == "." || rec.name == "..") continue;
    if ((rec.attr & pf::kAttrDirectory) != 0) {
      if (depth < 3) Walk(dir + rec.name + "\\", depth + 1);
      continue;
    }
    pf::File file;
    if (file.OpenFound(dir + rec.name, rec.host, rec.attr, pf::OpenMode::kRead) != pf::kOk) continue;
    // Found on the drive: the medium's file, never the console or NUL.
    if (!file.Regular()) __builtin_trap();
    char buf[4096];
    std::int64_t total = 0;
    for (std::size_t got = 1; got > 0;) {
      if (file.Read(buf, sizeof buf, got) != pf::kOk) break;
      total += static_cast<std::int64_t>(got);
    }
    if (rec.size > 0 && total > rec.size) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/qzfuzz.XXXXXX";
    root = mkdtemp(tmpl);
    pf::SetMediumReport([](const std::string&) {});
  }
  qz::fuzz::ByteReader in{data, size};
  std::string archive;
  if (size > 0 && data[0] == 'Q') {
    in.Byte();
    archive = Crafted(in);
  } else {
    archive.assign(reinterpret_cast<const char*>(data), size);
  }
  const std::string file = root + "/m.arc";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(archive.data(), 1, archive.size(), f);
  std::fclose(f);
  pf::InitHost(
      [&](const char* var) -> const char* {
        if (std::string(var) == "QZ_DRIVE_A") return file.c_str();
        if (std::string(var) == "QZ_DRIVE_C") return root.c_str();
        return nullptr;
      },
      root, [](const std::string&) {});
  if (pf::Drives().MediumOf('A') != nullptr) Walk("A:\\", 0);
  return 0;
}
