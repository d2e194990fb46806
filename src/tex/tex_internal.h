// The state shared by the files of the text library, and its internal
// steps. Not for the library's callers; the tests look at the line index
// through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host/dos/files.h"
#include "platform/host/sys/heap.h"
#include "tex/mem_file.h"
#include "tex/tex.h"

namespace qz::tex_detail {

inline constexpr std::size_t kBlockSize = 2048;
inline constexpr std::size_t kIndexBytes = 30000;
inline constexpr std::size_t kEntryBytes = 3;
// Entry numbers run from 1; writing this one fills the index.
inline constexpr std::uint16_t kIndexFullEntry = 10000;
// A file may have blocks 0..2046 only.
inline constexpr std::uint32_t kMaxBlocks = 2047;
// What the slot table costs on the emulated heap.
inline constexpr std::size_t kSlotTableBytes = 1450;
inline constexpr std::size_t kMaxText = 255;

struct TexFileSlot {
  std::uint8_t open = 0;
  std::uint16_t base = 0;
  std::uint16_t count = 0;
  std::uint16_t current = 0;
  std::uint8_t loadMode = kTexFromDisk;
  MemFileBox image;
  platform::File file;
};

struct IndexEntry {
  std::uint32_t block;   // 12 bits
  std::uint32_t offset;  // 12 bits, always 0..2047
};

struct BlockBuffer {
  std::array<unsigned char, kBlockSize> bytes{};
  std::size_t count = 0;  // bytes the last read delivered
};

struct TexState {
  bool initialised = false;
  std::int16_t errorCode = 0;
  bool reportOn = true;
  TexHook errorHook = nullptr;  // nullptr: TexErrorReport
  int currentFile = 0;
  std::string directory;
  std::uint8_t loadMode = kTexFromDisk;

  platform::HeapBlock lineIndex;  // kIndexBytes when present
  std::uint16_t fill = 1;         // number of the next entry to write; 0 = full
  platform::HeapBlock slotReserve;  // the slot table's share of the heap
  bool slotsPresent = false;
  std::array<TexFileSlot, kTexMaxFiles> slots;

  BlockBuffer buffer;
  BlockBuffer next;  // the following block of a text that crosses a boundary
  int cacheFile = 0;  // 0: the buffer holds no block the cache may reuse
  std::uint32_t cacheBlock = 0;
};

TexState& Tex();

// The slot of file n (1..10).
inline TexFileSlot& Slot(int n) { return Tex().slots[static_cast<std::size_t>(n - 1)]; }

// The line index (tex_index.cpp).
void WriteEntry(std::uint32_t block, std::uint32_t offset);
IndexEntry ReadEntry(std::uint32_t e);
// Reads block b of file n; the count lands in `into.count`. A platform
// error is stored as pending without the hook and returned.
std::int16_t ReadBlock(int n, std::uint32_t b, BlockBuffer& into);
// Builds the entries of the current file behind the fill counter; returns
// 0 or the code the open fails with.
std::int16_t IndexFile(int n);
void RemoveEntries(int n);
void ForgetCache();

// Makes the slot free, releasing its file and memory image.
void FreeSlot(TexFileSlot& slot);

}  // namespace qz::tex_detail
