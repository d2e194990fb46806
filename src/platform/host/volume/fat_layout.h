// The on-disk layout of FAT volumes and of the PC partition table, as
// named byte offsets into their sectors and entries (all fields little-
// endian): the boot sector's parameter block, the directory entry and the
// partition entry of the master boot record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::platform::fat {

inline constexpr std::size_t kSectorBytes = 512;

// The BIOS parameter block of a boot sector, after its jump (byte 0:
// 0xEB or 0xE9) and OEM name.
namespace bpb {
inline constexpr std::size_t kJump = 0;
inline constexpr std::size_t kBytesPerSector = 11;    // u16
inline constexpr std::size_t kSectorsPerCluster = 13; // u8
inline constexpr std::size_t kReservedSectors = 14;   // u16
inline constexpr std::size_t kFatCount = 16;          // u8
inline constexpr std::size_t kRootEntries = 17;       // u16
inline constexpr std::size_t kTotalSectors16 = 19;    // u16, 0: see kTotalSectors32
inline constexpr std::size_t kMedia = 21;             // u8
inline constexpr std::size_t kSectorsPerFat16 = 22;   // u16, 0 on FAT32
inline constexpr std::size_t kTotalSectors32 = 32;    // u32
// FAT32's extended block.
inline constexpr std::size_t kSectorsPerFat32 = 36;   // u32
inline constexpr std::size_t kFat32TypeName = 82;     // "FAT32   "
}  // namespace bpb

// A 32-byte directory entry.
namespace dirent {
inline constexpr std::size_t kBytes = 32;
inline constexpr std::size_t kName = 0;           // 8 bytes, blank-padded
inline constexpr std::size_t kExtension = 8;      // 3 bytes, blank-padded
inline constexpr std::size_t kAttributes = 11;    // u8
inline constexpr std::size_t kTime = 22;          // u16, DOS packed time
inline constexpr std::size_t kDate = 24;          // u16, DOS packed date
inline constexpr std::size_t kFirstCluster = 26;  // u16
inline constexpr std::size_t kFileSize = 28;      // u32
// The first name byte: never used from here on, deleted, or a name that
// begins with 0xE5 (stored as 0x05).
inline constexpr std::uint8_t kEndOfDirectory = 0x00;
inline constexpr std::uint8_t kDeleted = 0xE5;
inline constexpr std::uint8_t kLeadingE5 = 0x05;
// The attribute bits of a piece of a long name: read-only, hidden, system
// and volume label at once.
inline constexpr std::uint8_t kLongNamePiece = 0x0F;
}  // namespace dirent

// The master boot record's partition table.
namespace mbr {
inline constexpr std::size_t kTable = 446;
inline constexpr std::size_t kEntryBytes = 16;
inline constexpr int kEntries = 4;
inline constexpr std::size_t kSignature = 510;  // 0x55, 0xAA
// Within an entry.
inline constexpr std::size_t kType = 4;       // u8, the partition type
inline constexpr std::size_t kFirstSector = 8;  // u32, LBA of its first sector
}  // namespace mbr

static_assert(dirent::kFileSize + 4 == dirent::kBytes, "the size is a directory entry's last field");
static_assert(mbr::kTable + mbr::kEntries * mbr::kEntryBytes == mbr::kSignature, "the table ends at the signature");
static_assert(mbr::kSignature + 2 == kSectorBytes, "the signature ends the boot sector");

}  // namespace qz::platform::fat
