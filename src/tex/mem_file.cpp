/*
 * Keeps a byte image split over heap chunks and hands out access by position, counted from 1.
 * Loading opens a file, takes its size, allocates an image of that size and copies the file in
 * through a small stack buffer. Reads and writes share one routine that checks the position, cuts
 * the count and splits the copy where a chunk ends. Failures leave their code in one shared
 * variable, which start-up resets.
 */
#include "tex/mem_file.h"

#include <algorithm>
#include <cstring>

#include "platform/host/dos/files.h"
#include "platform/host/frame/program.h"

namespace qz {
namespace {

constexpr std::size_t kLoadPiece = 2048;

std::int16_t memFileError = 0;

// Pointer to position p (1..size) of the image.
unsigned char* At(const MemFileImage& image, std::int32_t p) {
  const MemFilePlace place = MemFileLocate(p);
  return image.chunks[place.chunk - 1].data() + (place.offset - 1);
}

// The one copy of read and write: k bytes between the image at p and
// `outside`, crossing at most one chunk boundary.
template <class Copy>
bool Transfer(const MemFileImage& image, std::int32_t p, std::uint16_t& k, Copy copy) {
  if (p < 1 || p > image.size) {
    memFileError = kMemFileOutOfRange;
    return false;
  }
  // The sum is formed in 64 bits, so a large p cannot overflow. With size 100, p 91 and k 20 the
  // last byte would be 110, so k becomes 10, and the caller sees the cut count.
  if (std::int64_t{p} + k - 1 > image.size) k = static_cast<std::uint16_t>(image.size - p + 1);
  const MemFilePlace place = MemFileLocate(p);
  // With p 65520 and k 10 the offset is 65520, so 2 bytes lie in the first chunk and 8 follow from
  // the start of the next.
  const std::size_t inFirst = std::min<std::size_t>(k, kMemFileChunkSize - place.offset + 1);
  copy(At(image, p), 0, inFirst);
  // The chunk number counts from 1, so used as an array index it already names the following
  // chunk.
  if (inFirst < k) copy(image.chunks[place.chunk].data(), inFirst, k - inFirst);
  return true;
}

}  // namespace

void MemFileInit() { memFileError = 0; }

std::int16_t MemFileError() { return memFileError; }

MemFilePlace MemFileLocate(std::int32_t p) {
  // Counting from 0 keeps a chunk's last byte in its own chunk: 65521 gives chunk 1, offset 65521,
  // and 65522 gives chunk 2, offset 1.
  const std::int32_t before = p - 1;
  return MemFilePlace{static_cast<std::uint8_t>(before / kMemFileChunkSize + 1),
                      static_cast<std::uint16_t>(before % kMemFileChunkSize + 1)};
}

MemFileBox MemFileAlloc(std::int32_t n) {
  if (n < 1 || n > kMemFileMaxSize) {
    memFileError = kMemFileOutOfRange;
    return {};
  }
  MemFileBox image;
  if (platform::HeapMaxAvail() < kMemFileHeaderBytes ||
      platform::HeapMemAvail() < std::int64_t{n} + kMemFileHeaderBytes || !image.Allocate(kMemFileHeaderBytes)) {
    memFileError = kMemFileNoMemory;
    return {};
  }
  // The place of the last byte gives both the chunk count and the last chunk's size: 70000 bytes
  // need 2 chunks, the second of 4479.
  const MemFilePlace last = MemFileLocate(n);
  image->chunkCount = last.chunk;
  image->lastChunkSize = last.offset;
  for (int c = 1; c <= image->chunkCount; ++c) {
    const std::size_t bytes = c < image->chunkCount ? kMemFileChunkSize : image->lastChunkSize;
    // A chunk that cannot be had although the total was enough: nothing
    // partly built is handed out.
    if (!image->chunks[c - 1].Allocate(bytes)) {
      memFileError = kMemFileNoMemory;
      return {};
    }
  }
  image->size = n;
  return image;
}

void MemFileFree(MemFileBox& image) { image.Reset(); }

void MemFileWrite(MemFileImage& image, std::int32_t p, const void* source, std::uint16_t& k) {
  const auto* from = static_cast<const unsigned char*>(source);
  Transfer(image, p, k, [from](unsigned char* chunkPart, std::size_t done, std::size_t count) {
    std::memcpy(chunkPart, from + done, count);
  });
}

void MemFileRead(const MemFileImage& image, std::int32_t p, void* destination, std::uint16_t& k) {
  auto* to = static_cast<unsigned char*>(destination);
  if (!Transfer(image, p, k, [to](const unsigned char* chunkPart, std::size_t done, std::size_t count) {
        std::memcpy(to + done, chunkPart, count);
      })) {
    // A refused read reports no bytes, whereas a refused write leaves k as it was.
    k = 0;
  }
}

MemFileBox MemFileLoad(std::string_view name) {
  platform::File file;
  if (file.Open(name, platform::OpenMode::kRead) != platform::kOk) {
    memFileError = kMemFileCannotOpen;
    return {};
  }
  std::int64_t size = 0;
  if (const platform::IoCode code = file.Size(size); code != platform::kOk) {
    platform::RunError(code, file.Name());
  }
  // Clamped before narrowing, so a huge size cannot wrap into a valid one. An empty file (0) and
  // an oversized one (655211) are both refused by the allocation with code 1.
  MemFileBox image = MemFileAlloc(static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, kMemFileMaxSize + 1)));
  if (!image) return {};
  unsigned char piece[kLoadPiece];
  std::int32_t at = 1;
  for (;;) {
    std::size_t got = 0;
    if (const platform::IoCode code = file.Read(piece, kLoadPiece, got); code != platform::kOk) {
      MemFileFree(image);
      platform::RunError(code, file.Name());
    }
    if (got > 0) {
      auto k = static_cast<std::uint16_t>(got);
      MemFileWrite(*image, at, piece, k);
      // Advances by the bytes read, not by the possibly cut k, so a file that grew pushes the
      // position past the end and stops the loop.
      at += static_cast<std::int32_t>(got);
    }
    // A file that grew while it was read fills the image and no more.
    if (got < kLoadPiece || at > image->size) break;
  }
  if (const platform::IoCode code = file.Close(); code != platform::kOk) {
    MemFileFree(image);
    platform::RunError(code, file.Name());
  }
  return image;
}

}  // namespace qz
