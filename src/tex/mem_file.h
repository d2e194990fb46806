// A whole file held in memory as bytes addressed from position 1, in
// chunks of at most 65521 bytes, at most ten chunks. The text library
// serves a file's blocks from such an image when it is asked to load the
// file into memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/host/sys/heap.h"

namespace qz {

inline constexpr std::int32_t kMemFileChunkSize = 65521;
inline constexpr int kMemFileMaxChunks = 10;
inline constexpr std::int32_t kMemFileMaxSize = kMemFileChunkSize * kMemFileMaxChunks;  // 655210
// The image header as the emulated heap counts it: size, chunk count,
// last-chunk size and ten chunk references.
inline constexpr std::int32_t kMemFileHeaderBytes = 47;

// Result codes of the unit (memFileError).
inline constexpr std::int16_t kMemFileOutOfRange = 1;
inline constexpr std::int16_t kMemFileNoMemory = 2;
inline constexpr std::int16_t kMemFileCannotOpen = 3;

struct MemFileImage {
  std::int32_t size = 0;
  std::uint8_t chunkCount = 0;
  std::uint16_t lastChunkSize = 0;
  std::array<platform::HeapBlock, kMemFileMaxChunks> chunks;
};

// An image on the emulated heap, released with its chunks when its owner
// goes; empty where the operations below give no image.
using MemFileBox = platform::HeapBox<MemFileImage>;

struct MemFilePlace {
  std::uint8_t chunk;    // 1..10
  std::uint16_t offset;  // 1..65521
};

// Start-up step: memFileError := 0.
void MemFileInit();

// The unit's result code: set by a failing operation, never cleared by a
// successful one.
std::int16_t MemFileError();

MemFilePlace MemFileLocate(std::int32_t p);
// A new image of n bytes, or none (code 1 or 2).
MemFileBox MemFileAlloc(std::int32_t n);
// Releases the image and all its chunks; the box becomes empty.
void MemFileFree(MemFileBox& image);
// Copies k bytes into / out of the image at position p; k is cut to the
// bytes up to the end (a read beyond the end gives k = 0 and code 1).
void MemFileWrite(MemFileImage& image, std::int32_t p, const void* source, std::uint16_t& k);
void MemFileRead(const MemFileImage& image, std::int32_t p, void* destination, std::uint16_t& k);
// A new image holding the whole file, or none (code 1, 2 or 3). A read
// failure after the file was opened ends the program with a run-time error.
MemFileBox MemFileLoad(std::string_view name);

}  // namespace qz
