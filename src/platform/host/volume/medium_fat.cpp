// Raw FAT12 and FAT16 images: floppy formats from 160 KB to 2.88 MB (by
// their boot sector, or by size for the old disks without one) and hard-
// disk images with a partition table (the first FAT partition). Every
// structure is checked against the image before it is used: nothing is
// read from outside the file, and a chain that loops ends.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/host/text/ascii.h"
#include "platform/host/volume/fat_layout.h"
#include "platform/host/codes/file_attr.h"
#include "platform/host/volume/medium.h"

namespace qz::platform {
namespace {

using fat::kSectorBytes;
namespace bpb = fat::bpb;
namespace dirent = fat::dirent;
namespace mbr = fat::mbr;
// Keys of files lie above every cluster number: the entry's place.
constexpr std::uint64_t kFileKeyBase = std::uint64_t{1} << 40;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Geometry {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reserved = 0;
  std::uint32_t fats = 0;
  std::uint32_t rootEntries = 0;
  std::uint32_t totalSectors = 0;
  std::uint32_t fatSectors = 0;
  std::uint8_t media = 0;
};

bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The boot sector's parameter block, when it is one: every boot sector
// from DOS 2 on begins with a jump over it.
bool ReadBpb(const std::uint8_t* s, Geometry& g) {
  if (s[bpb::kJump] != 0xEB && s[bpb::kJump] != 0xE9) return false;
  g.bytesPerSector = U16(s + bpb::kBytesPerSector);
  g.sectorsPerCluster = s[bpb::kSectorsPerCluster];
  g.reserved = U16(s + bpb::kReservedSectors);
  g.fats = s[bpb::kFatCount];
  g.rootEntries = U16(s + bpb::kRootEntries);
  g.totalSectors = U16(s + bpb::kTotalSectors16) != 0 ? U16(s + bpb::kTotalSectors16) : U32(s + bpb::kTotalSectors32);
  g.media = s[bpb::kMedia];
  g.fatSectors = U16(s + bpb::kSectorsPerFat16);
  return g.bytesPerSector >= 128 && g.bytesPerSector <= 4096 && PowerOfTwo(g.bytesPerSector) &&
         PowerOfTwo(g.sectorsPerCluster) && g.reserved >= 1 && g.fats >= 1 && g.fats <= 4 && g.rootEntries >= 1 &&
         g.fatSectors >= 1 && g.totalSectors > 0 && (g.media >= 0xF8 || g.media == 0xF0);
}

// The floppy formats by size, for the disks of DOS 1 without a parameter
// block: the media byte that starts their FAT tells them.
struct FloppyFormat {
  std::int64_t bytes;
  Geometry geometry;
};
constexpr std::array<FloppyFormat, 8> kFloppies = {{
    {163840, {512, 1, 1, 2, 64, 320, 1, 0xFE}},
    {184320, {512, 1, 1, 2, 64, 360, 2, 0xFC}},
    {327680, {512, 2, 1, 2, 112, 640, 1, 0xFF}},
    {368640, {512, 2, 1, 2, 112, 720, 2, 0xFD}},
    {737280, {512, 2, 1, 2, 112, 1440, 3, 0xF9}},
    {1228800, {512, 1, 1, 2, 224, 2400, 7, 0xF9}},
    {1474560, {512, 1, 1, 2, 224, 2880, 9, 0xF0}},
    {2949120, {512, 2, 1, 2, 240, 5760, 9, 0xF0}},
}};

class FatImage;

class FatFile : public VolumeFile {
 public:
  FatFile(std::shared_ptr<FatImage> image, std::vector<std::uint32_t> chain, std::int64_t size, std::string where)
      : image_(std::move(image)), chain_(std::move(chain)), size_(size), where_(std::move(where)) {}
  IoCode Read(void* buf, std::size_t n, std::size_t& got) override;
  IoCode Seek(std::int64_t pos) override {
    if (pos < 0) return kReadError;
    pos_ = pos;
    return kOk;
  }

 private:
  std::shared_ptr<FatImage> image_;
  std::vector<std::uint32_t> chain_;
  std::int64_t size_;
  std::int64_t pos_ = 0;
  std::string where_;
};

class FatImage : public Medium {
 public:
  FatImage(Fd fd, const std::string& hostFile, char letter, std::int64_t imageSize)
      : Medium(std::move(fd), imageSize, hostFile, letter) {}

  // Takes the volume at byte `offset` with geometry `g`; `why` when its
  // structures do not fit the image.
  bool Mount(std::int64_t offset, const Geometry& g, std::string& why) {
    clusterBytes_ = g.bytesPerSector * g.sectorsPerCluster;
    const std::int64_t bps = g.bytesPerSector;
    const std::int64_t fatStart = offset + bps * g.reserved;
    rootStart_ = fatStart + bps * g.fatSectors * g.fats;
    rootEntries_ = g.rootEntries;
    const std::int64_t rootSectors = (std::int64_t{g.rootEntries} * dirent::kBytes + bps - 1) / bps;
    dataStart_ = rootStart_ + rootSectors * bps;
    const std::int64_t metaSectors = std::int64_t{g.reserved} + std::int64_t{g.fatSectors} * g.fats + rootSectors;
    if (g.totalSectors <= metaSectors) {
      why = "kein Platz f\u00fcr Daten im Startsektor angegeben";
      return false;
    }
    const std::int64_t clusters = (g.totalSectors - metaSectors) / g.sectorsPerCluster;
    if (clusters >= 65525) {
      why = "FAT32 wird nicht gelesen";
      return false;
    }
    fat12_ = clusters < 4085;
    maxCluster_ = static_cast<std::uint32_t>(clusters + 1);
    // The FAT must describe every cluster, and it and the root directory
    // must lie inside the image.
    const std::int64_t fatBytes = bps * g.fatSectors;
    const std::int64_t needed = fat12_ ? (std::int64_t{maxCluster_} + 1) * 3 / 2 + 1 : (std::int64_t{maxCluster_} + 1) * 2;
    if (fatBytes < needed) {
      why = "FAT zu klein f\u00fcr den Datentr\u00e4ger";
      return false;
    }
    if (dataStart_ > FileSize()) {
      why = "FAT oder Stammverzeichnis hinter dem Ende der Datei";
      return false;
    }
    fat_.resize(static_cast<std::size_t>(needed));
    if (!ReadAt(fatStart, fat_.data(), fat_.size())) {
      why = "FAT nicht lesbar";
      return false;
    }
    return true;
  }

  using Medium::ReadAt;

  std::int64_t ClusterOffset(std::uint32_t cluster) const {
    return dataStart_ + std::int64_t{cluster - 2} * clusterBytes_;
  }
  std::uint32_t ClusterBytes() const { return clusterBytes_; }
  using Medium::FileSize;

 protected:
  IoCode ReadDir(const VolumeEntry& dir, std::string_view where, std::vector<VolumeEntry>& out) override {
    std::vector<std::uint8_t> raw;
    std::int64_t base = 0;  // the place of raw's first byte in the image, for the keys
    std::vector<std::int64_t> places;
    if (dir.key == 0) {
      raw.resize(std::size_t{rootEntries_} * dirent::kBytes);
      if (!ReadAt(rootStart_, raw.data(), raw.size())) {
        Damage(where, "Stammverzeichnis hinter dem Ende der Abbilddatei");
        return kReadError;
      }
      base = rootStart_;
    } else {
      std::vector<std::uint32_t> chain;
      if (const IoCode code = Chain(static_cast<std::uint32_t>(dir.key), -1, where, chain); code != kOk) return code;
      // DOS holds at most 65536 entries in a directory.
      if (chain.size() * clusterBytes_ > 65536 * dirent::kBytes) {
        Damage(where, "Verzeichnis ist zu gro\u00df");
        return kReadError;
      }
      raw.resize(chain.size() * clusterBytes_);
      for (std::size_t i = 0; i < chain.size(); ++i) {
        places.push_back(ClusterOffset(chain[i]));
        if (!ReadAt(places.back(), raw.data() + i * clusterBytes_, clusterBytes_)) {
          Damage(where, "Verzeichnis liegt hinter dem Ende der Abbilddatei");
          return kReadError;
        }
      }
    }
    for (std::size_t at = 0; at + dirent::kBytes <= raw.size(); at += dirent::kBytes) {
      const std::uint8_t* e = raw.data() + at;
      if (e[dirent::kName] == dirent::kEndOfDirectory) break;
      if (e[dirent::kName] == dirent::kDeleted) continue;
      const std::uint8_t attr = e[dirent::kAttributes];
      if ((attr & dirent::kLongNamePiece) == dirent::kLongNamePiece) continue;
      if ((attr & kAttrVolume) != 0) continue;  // the volume label
      std::string base8(reinterpret_cast<const char*>(e + dirent::kName), 8);
      std::string ext(reinterpret_cast<const char*>(e + dirent::kExtension), 3);
      if (static_cast<std::uint8_t>(base8[0]) == dirent::kLeadingE5) base8[0] = static_cast<char>(dirent::kDeleted);
      while (!base8.empty() && base8.back() == ' ') base8.pop_back();
      while (!ext.empty() && ext.back() == ' ') ext.pop_back();
      if (base8 == "." || base8 == "..") continue;
      std::string name = UpperAscii(ext.empty() ? base8 : base8 + "." + ext);
      if (!IsShortName(name) || name.front() == '.') continue;
      VolumeEntry entry;
      entry.name = std::move(name);
      entry.attr = static_cast<std::uint8_t>(attr & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive));
      entry.time = U16(e + dirent::kTime);
      entry.date = U16(e + dirent::kDate);
      const std::uint32_t cluster = U16(e + dirent::kFirstCluster);
      if ((entry.attr & kAttrDirectory) != 0) {
        // DOS gives the bit no meaning for directories.
        entry.attr = static_cast<std::uint8_t>(entry.attr & ~kAttrReadOnly);
        entry.key = cluster;  // 0: the root itself, which Walk refuses as looping
      } else {
        entry.size = U32(e + dirent::kFileSize);
        const std::int64_t place =
            dir.key == 0 ? base + static_cast<std::int64_t>(at)
                         : places[at / clusterBytes_] + static_cast<std::int64_t>(at % clusterBytes_);
        entry.key = kFileKeyBase + static_cast<std::uint64_t>(place);
        firstCluster_[entry.key] = cluster;
      }
      out.push_back(std::move(entry));
    }
    return kOk;
  }

  IoCode OpenEntry(const VolumeEntry& file, std::string_view where, std::unique_ptr<VolumeFile>& out) override {
    const std::uint32_t first = firstCluster_[file.key];
    std::vector<std::uint32_t> chain;
    if (file.size > 0) {
      if (const IoCode code = Chain(first, file.size, where, chain); code != kOk) return code;
      // Every byte of the file within the image.
      const std::int64_t lastBytes = file.size - std::int64_t{clusterBytes_} * static_cast<std::int64_t>(chain.size() - 1);
      for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::int64_t bytes = i + 1 == chain.size() ? lastBytes : clusterBytes_;
        if (ClusterOffset(chain[i]) + bytes > FileSize()) {
          Damage(where, "Datei liegt hinter dem Ende der Abbilddatei");
          return kReadError;
        }
      }
    }
    out = std::make_unique<FatFile>(std::static_pointer_cast<FatImage>(shared_from_this()), std::move(chain), file.size, std::string(where));
    return kOk;
  }

 private:
  std::uint32_t Next(std::uint32_t cluster) const {
    if (fat12_) {
      const std::size_t at = std::size_t{cluster} * 3 / 2;
      const std::uint16_t pair = static_cast<std::uint16_t>(fat_[at] | (fat_[at + 1] << 8));
      return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
    }
    return U16(fat_.data() + std::size_t{cluster} * 2);
  }
  bool EndOfChain(std::uint32_t value) const { return value >= (fat12_ ? 0xFF8u : 0xFFF8u); }

  // The clusters from `first` on: for a file of `size` bytes just as many
  // as it needs (size -1: a directory, to the chain's end).
  IoCode Chain(std::uint32_t first, std::int64_t size, std::string_view where, std::vector<std::uint32_t>& chain) {
    const std::int64_t want = size < 0 ? -1 : (size + clusterBytes_ - 1) / clusterBytes_;
    std::vector<bool> passed(std::size_t{maxCluster_} + 1);
    std::uint32_t c = first;
    for (;;) {
      if (c < 2 || c > maxCluster_) {
        Damage(where, c == 0 ? "Cluster-Kette endet in einem freien Cluster"
                             : "FAT-Eintrag au\u00dferhalb des Datentr\u00e4gers");
        return kReadError;
      }
      if (passed[c]) {
        Damage(where, "Cluster-Kette l\u00e4uft im Kreis");
        return kReadError;
      }
      passed[c] = true;
      chain.push_back(c);
      if (want >= 0 && static_cast<std::int64_t>(chain.size()) == want) return kOk;
      const std::uint32_t next = Next(c);
      if (EndOfChain(next)) break;
      c = next;
    }
    if (want >= 0) {
      Damage(where, "Datei ist l\u00e4nger als ihre Cluster-Kette");
      return kReadError;
    }
    return kOk;
  }

  std::int64_t rootStart_ = 0;
  std::int64_t dataStart_ = 0;
  std::uint32_t rootEntries_ = 0;
  std::uint32_t clusterBytes_ = 0;
  std::uint32_t maxCluster_ = 0;
  bool fat12_ = true;
  std::vector<std::uint8_t> fat_;
  std::map<std::uint64_t, std::uint32_t> firstCluster_;  // of every file listed, by its key
};

IoCode FatFile::Read(void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  auto* out = static_cast<char*>(buf);
  const std::int64_t cb = image_->ClusterBytes();
  while (got < n && pos_ < size_) {
    const std::size_t index = static_cast<std::size_t>(pos_ / cb);
    const std::int64_t within = pos_ % cb;
    const std::size_t take =
        static_cast<std::size_t>(std::min({static_cast<std::int64_t>(n - got), cb - within, size_ - pos_}));
    if (!image_->ReadAt(image_->ClusterOffset(chain_[index]) + within, out + got, take)) {
      image_->Damage(where_, "Lesefehler in der Abbilddatei");
      return kReadError;
    }
    got += take;
    pos_ += static_cast<std::int64_t>(take);
  }
  return kOk;
}

// Whether `image` is a FAT volume this reader takes, and mounts it: by its
// boot sector, the first FAT partition of a partition table, or the size
// and media byte of an old floppy. `why` says what is wrong with a FAT
// structure that does not fit the image.
bool Probe(FatImage& image, std::string& why) {
  std::array<std::uint8_t, kSectorBytes> boot{};
  if (image.FileSize() < static_cast<std::int64_t>(kSectorBytes) || !image.ReadAt(0, boot.data(), boot.size())) return false;
  Geometry g;
  if (ReadBpb(boot.data(), g)) return image.Mount(0, g, why);
  // FAT32 keeps the size of its FAT further on, where the FAT16 field is 0.
  if ((boot[bpb::kJump] == 0xEB || boot[bpb::kJump] == 0xE9) && U16(boot.data() + bpb::kBytesPerSector) == 512 &&
      U16(boot.data() + bpb::kSectorsPerFat16) == 0 && U32(boot.data() + bpb::kSectorsPerFat32) != 0 &&
      std::memcmp(boot.data() + bpb::kFat32TypeName, "FAT32", 5) == 0) {
    why = "FAT32 wird nicht gelesen";
    return false;
  }
  // A hard-disk image: the first FAT partition of its table.
  if (boot[mbr::kSignature] == 0x55 && boot[mbr::kSignature + 1] == 0xAA) {
    for (int i = 0; i < mbr::kEntries; ++i) {
      const std::uint8_t* p = boot.data() + mbr::kTable + static_cast<std::size_t>(i) * mbr::kEntryBytes;
      const std::uint8_t type = p[mbr::kType];
      if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) continue;
      // An entry that starts at sector 0 is the boot sector itself, no
      // partition: mformat writes one into its floppies.
      if (U32(p + mbr::kFirstSector) == 0) continue;
      const std::int64_t offset = std::int64_t{U32(p + mbr::kFirstSector)} * static_cast<std::int64_t>(kSectorBytes);
      std::array<std::uint8_t, kSectorBytes> pbr{};
      if (!image.ReadAt(offset, pbr.data(), pbr.size()) || !ReadBpb(pbr.data(), g)) {
        why = "erste FAT-Partition ohne g\u00fcltigen Startsektor";
        return false;
      }
      return image.Mount(offset, g, why);
    }
  }
  // The old floppies: the size and the media byte that begins the FAT.
  for (const FloppyFormat& f : kFloppies) {
    std::array<std::uint8_t, 3> head{};
    if (f.bytes != image.FileSize() || !image.ReadAt(kSectorBytes, head.data(), head.size())) continue;
    if (head[0] == f.geometry.media && head[1] == 0xFF && head[2] == 0xFF) {
      return image.Mount(0, f.geometry, why);
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<Medium> OpenFatImage(Fd& fd, std::int64_t size, const std::string& hostFile, char letter,
                                     std::string& why) {
  auto image = std::make_shared<FatImage>(std::move(fd), hostFile, letter, size);
  std::shared_ptr<Medium> taken = Probe(*image, why) ? image : nullptr;
  if (taken == nullptr) fd = image->TakeFile();
  return taken;
}

}  // namespace qz::platform
