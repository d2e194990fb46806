/*
 * Tests a file image held in memory as up to ten chunks of 65521 bytes and addressed by positions
 * that start at 1. The cases sit on the edges: chunk borders, the largest size, the last byte of
 * free heap and the end of the image. Contents come from a computed pattern, so a byte from the
 * wrong place shows. Failures are read from an error code that lasts until MemFileInit, which is
 * why loops call it before each case.
 */
#include "tex/mem_file.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/host/sys/heap.h"
#include "platform/host/sys/sys_io.h"
#include "tex_fixture.h"

namespace qz {
namespace {

using test::TempDir;

// Every test starts with drive C on its own folder, the heap setting at -1 and the error code
// cleared. TearDown resets the heap again, so a small heap set by one test does not reach the
// next.
class MemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseHost({{"QZ_DRIVE_C", dir.Path()}}, dir.Path());
    platform::HeapReset(-1);
    MemFileInit();
  }
  void TearDown() override { platform::HeapReset(-1); }
  TempDir dir;
  platform::ScopedSys sys_;  // last: the real calls are back before the rest goes
};

// Byte i of a test pattern, so that every position of an image is known.
unsigned char PatternAt(std::int64_t i) { return static_cast<unsigned char>((i * 7 + i / 251) & 0xFF); }

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // Without its i / 251 term the pattern would repeat every 256 bytes, and swapped blocks of 2048
  // would look the same.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(PatternAt(static_cast<std::int64_t>(i)));
  return s;
}

// Fills an image with the pattern through MemFileWrite, 2048 bytes a time.
void FillWithPattern(MemFileImage& image) {
  const std::string bytes = Pattern(static_cast<std::size_t>(image.size));
  for (std::int32_t p = 1; p <= image.size; p += 2048) {
    // Set anew for each block, because MemFileWrite lowers the count at the end of the image. For
    // 200000 bytes the last block starts at 198657 and is cut to 1344, which is also all the
    // source has left.
    std::uint16_t k = 2048;
    MemFileWrite(image, p, bytes.data() + (p - 1), k);
  }
}

TEST_F(MemFileTest, LocateMapsPositionsOntoChunksOf65521Bytes) {
  struct Case {
    std::int32_t p;
    int chunk;
    int offset;
  };
  // Both numbers count from 1: 131042 is 2 * 65521, the last byte of chunk 2, and the next
  // position opens chunk 3.
  for (const Case& c : {Case{1, 1, 1}, Case{65521, 1, 65521}, Case{65522, 2, 1}, Case{131042, 2, 65521},
                        Case{131043, 3, 1}, Case{655210, 10, 65521}}) {
    const MemFilePlace place = MemFileLocate(c.p);
    EXPECT_EQ(place.chunk, c.chunk) << "position " << c.p;
    EXPECT_EQ(place.offset, c.offset) << "position " << c.p;
  }
}

TEST_F(MemFileTest, AllocSplitsTheSizeIntoChunksOrRefusesItsRange) {
  struct Case {
    std::int32_t n;
    int chunks;  // 0: no image
    int lastChunk;
    int code;
  };
  // 655210 is ten full chunks, the largest size accepted; one byte more is refused with code 1,
  // like zero and negative sizes.
  for (const Case& c : {Case{1, 1, 1, 0}, Case{65521, 1, 65521, 0}, Case{65522, 2, 1, 0}, Case{655210, 10, 65521, 0},
                        Case{655211, 0, 0, 1}, Case{0, 0, 0, 1}, Case{-5, 0, 0, 1}}) {
    MemFileInit();
    MemFileBox image = MemFileAlloc(c.n);
    EXPECT_EQ(MemFileError(), c.code) << "size " << c.n;
    if (c.chunks == 0) {
      EXPECT_FALSE(image) << "size " << c.n;
      continue;
    }
    ASSERT_TRUE(image) << "size " << c.n;
    EXPECT_EQ(image->size, c.n);
    EXPECT_EQ(image->chunkCount, c.chunks) << "size " << c.n;
    EXPECT_EQ(image->lastChunkSize, c.lastChunk) << "size " << c.n;
    for (int i = 0; i < kMemFileMaxChunks; ++i) {
      // Chunks before the last are full, the last holds the remainder and the others stay empty:
      // 65522 gives 65521, 1, then zeros.
      const std::size_t want = i + 1 < c.chunks ? 65521u : i + 1 == c.chunks ? static_cast<std::size_t>(c.lastChunk) : 0u;
      EXPECT_EQ(image->chunks[i].size(), want) << "size " << c.n << " chunk " << i + 1;
    }
    MemFileFree(image);
    EXPECT_FALSE(image);
  }
}

TEST_F(MemFileTest, AllocNeedsTheHeaderAndTheWholeSizeInFreeMemory) {
  struct Case {
    std::int64_t heap;
    std::int32_t n;
    bool made;
  };
  // An image costs 47 bytes beyond its contents. A heap of 47 therefore cannot hold even one byte,
  // 48 just can, and 100000 bytes need 100047.
  for (const Case& c : {Case{46, 1, false}, Case{47, 1, false}, Case{48, 1, true}, Case{100046, 100000, false},
                        Case{100047, 100000, true}}) {
    platform::HeapReset(c.heap);
    MemFileInit();
    MemFileBox image = MemFileAlloc(c.n);
    EXPECT_EQ(static_cast<bool>(image), c.made) << "heap " << c.heap << " size " << c.n;
    EXPECT_EQ(MemFileError(), c.made ? 0 : 2) << "heap " << c.heap << " size " << c.n;
    if (image) {
      EXPECT_EQ(platform::HeapMemAvail(), 0) << "header and chunks are counted";
    }
    // Also runs for the refused cases, where the box is empty and the free memory must stay
    // unchanged.
    MemFileFree(image);
    EXPECT_EQ(platform::HeapMemAvail(), c.heap) << "everything is given back";
  }
}

TEST_F(MemFileTest, ReadAcrossAChunkBoundaryTakesTheEndOfOneChunkAndTheStartOfTheNext) {
  MemFileBox image = MemFileAlloc(200000);
  ASSERT_TRUE(image);
  FillWithPattern(*image);
  // Positions 65000..65521 are the last 522 bytes of chunk 1.
  for (std::int32_t p = 65000; p <= 65521; ++p) ASSERT_EQ(image->chunks[0].data()[p - 1], PatternAt(p - 1));
  unsigned char out[2048];
  std::uint16_t k = 2048;
  MemFileRead(*image, 65000, out, k);
  EXPECT_EQ(k, 2048);
  // 65521 - 65000 + 1 = 522 bytes come from chunk 1 and the other 1526 from chunk 2. The -1 turns
  // a position into an array index.
  for (int i = 0; i < 522; ++i) ASSERT_EQ(out[i], image->chunks[0].data()[65000 - 1 + i]) << i;
  for (int i = 0; i < 1526; ++i) ASSERT_EQ(out[522 + i], image->chunks[1].data()[i]) << i;
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[i], PatternAt(65000 - 1 + i)) << i;
  MemFileFree(image);
}

TEST_F(MemFileTest, TransfersAreCutAtTheEndAndRefusedBeyondIt) {
  // 4479 bytes more than one chunk, so the end of the image lies inside chunk 2.
  const std::int32_t size = 70000;
  MemFileBox image = MemFileAlloc(size);
  ASSERT_TRUE(image);
  FillWithPattern(*image);
  EXPECT_EQ(MemFileError(), 0);

  unsigned char out[2048];
  std::uint16_t k = 2048;
  // Starts at 69901, where 100 bytes are left, so the count drops from 2048 to 100 without an
  // error.
  MemFileRead(*image, size - 99, out, k);
  EXPECT_EQ(k, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[i], PatternAt(size - 100 + i)) << i;
  EXPECT_EQ(MemFileError(), 0);

  k = 2048;
  MemFileRead(*image, size + 1, out, k);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(MemFileError(), 1);

  // The code stays after successful operations.
  k = 10;
  MemFileRead(*image, 1, out, k);
  EXPECT_EQ(MemFileError(), 1);

  MemFileInit();
  const unsigned char src[5] = {1, 2, 3, 4, 5};
  k = 5;
  // Starts at 69999: two of the five bytes fit, and they land at indexes 4477 and 4478 of chunk 2.
  MemFileWrite(*image, size - 1, src, k);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(image->chunks[1].data()[size - 65521 - 2], 1);
  EXPECT_EQ(image->chunks[1].data()[size - 65521 - 1], 2);
  k = 5;
  // A refused read sets the count to 0, but a refused write does not touch it.
  MemFileWrite(*image, size + 1, src, k);
  EXPECT_EQ(k, 5) << "a refused write leaves the count";
  EXPECT_EQ(MemFileError(), 1);
  MemFileFree(image);
}

TEST_F(MemFileTest, LoadHoldsTheWholeFileByteForByte) {
  // The sizes lie just under, on and at twice the 2048-byte block, one byte into chunk 2, and in
  // chunk 5.
  for (std::size_t n : {std::size_t{1}, std::size_t{2047}, std::size_t{2048}, std::size_t{4096}, std::size_t{65522},
                        std::size_t{300001}}) {
    MemFileInit();
    dir.Write("F.BIN", Pattern(n));
    MemFileBox image = MemFileLoad("F.BIN");
    ASSERT_TRUE(image) << "size " << n;
    EXPECT_EQ(image->size, static_cast<std::int32_t>(n));
    std::string back(n, '\0');
    for (std::int32_t p = 1; p <= image->size; p += 2048) {
      std::uint16_t k = 2048;
      MemFileRead(*image, p, back.data() + (p - 1), k);
    }
    EXPECT_EQ(back, Pattern(n)) << "size " << n;
    EXPECT_EQ(MemFileError(), 0);
    MemFileFree(image);
  }
}

TEST_F(MemFileTest, LoadGivesNoImageForAnEmptyMissingTooLargeOrUnaffordableFile) {
  struct Case {
    const char* what;
    std::size_t bytes;  // written as F.BIN unless the name is other
    const char* name;
    std::int64_t heap;
    int code;
  };
  // 5046 is one byte short of the 5000 + 47 that the file needs. The missing case asks for a name
  // that is never written, though F.BIN exists.
  for (const Case& c : {Case{"empty", 0, "F.BIN", -1, 1}, Case{"missing", 0, "NONE.BIN", -1, 3},
                        Case{"too large", 655211, "F.BIN", -1, 1}, Case{"heap short", 5000, "F.BIN", 5046, 2}}) {
    platform::HeapReset(c.heap);
    MemFileInit();
    dir.Write("F.BIN", Pattern(c.bytes));
    EXPECT_FALSE(MemFileLoad(c.name)) << c.what;
    EXPECT_EQ(MemFileError(), c.code) << c.what;
    // With -1 there is no heap figure to compare; otherwise a failed load must have given
    // everything back.
    if (c.heap >= 0) {
      EXPECT_EQ(platform::HeapMemAvail(), c.heap) << c.what;
    }
  }
}

TEST_F(MemFileTest, ReadFailureWhileLoadingEndsTheProgramWithItsCode) {
  dir.Write("F.BIN", Pattern(5000));
  // The block runs in a child process, so neither the failing reads nor the exit touch this one.
  // The child must exit with 100 and name the file on standard error.
  EXPECT_EXIT(
      {
        test::FailReads();
        MemFileLoad("F.BIN");
      },
      ::testing::ExitedWithCode(100), "F.BIN");
}

}  // namespace
}  // namespace qz
