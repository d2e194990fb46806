// The line index an open builds, entry by entry, against the one worked
// out directly from a file's bytes: an entry after every LF, one two bytes
// behind a Ctrl-Z that ends an unterminated last line, "File too large"
// from 2047 blocks or when the shared index would reach entry 10000, and
// a broken disk failing the open at the first block it cannot give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tex/tex_internal.h"
#include "tex_fixture.h"

namespace qz {
namespace {

using test::TexTest;

constexpr std::int64_t kBlock = 2048;
constexpr std::int64_t kMaxFileBytes = 2047 * kBlock;  // from here on too large

struct Expected {
  std::vector<std::int64_t> entries;  // file positions, in order
  std::int16_t result = 0;
};

// `room`: the entries up to and with entry 10000, whose writing fails. With a
// bad byte at `bad` (below 0: none), the block holding it cannot be read;
// the blocks before it are indexed first, and the open fails with the
// read error unless they already overflowed the index.
Expected Reference(const std::string& bytes, std::int64_t room, std::int64_t bad = -1) {
  Expected e;
  e.entries.push_back(0);
  const auto size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t readable = bad < 0 ? size : std::min(size, bad / kBlock * kBlock);
  for (std::int64_t i = 0; i < readable; ++i) {
    if (bytes[static_cast<std::size_t>(i)] == '\n') e.entries.push_back(i + 1);
  }
  if (bad >= 0 && readable < size) {
    e.result = static_cast<std::int64_t>(e.entries.size()) >= room ? kTexFileTooLarge : platform::kReadError;
    return e;
  }
  if (size > 0 && bytes.back() == 26 && (size == 1 || bytes[bytes.size() - 2] != '\n')) e.entries.push_back(size + 1);
  if (static_cast<std::int64_t>(e.entries.size()) >= room || size >= kMaxFileBytes) e.result = kTexFileTooLarge;
  return e;
}

std::vector<unsigned char> Encode(const std::vector<std::int64_t>& positions) {
  std::vector<unsigned char> out;
  for (const std::int64_t p : positions) {
    const auto b = static_cast<unsigned>(p / kBlock);
    const auto o = static_cast<unsigned>(p % kBlock);
    out.push_back(static_cast<unsigned char>(b & 0xFF));
    out.push_back(static_cast<unsigned char>((b >> 8 & 0x0F) << 4 | (o >> 8 & 0x0F)));
    out.push_back(static_cast<unsigned char>(o & 0xFF));
  }
  return out;
}

// A read of the host fails with EIO when its range covers this byte.
std::int64_t gBadByte = -1;
ssize_t ReadWithBadByte(int fd, void* buf, std::size_t n) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at <= gBadByte && gBadByte < at + static_cast<off_t>(n)) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buf, n);
}

class TexIndexPassTest : public TexTest {
 protected:
  // Opens `bytes` behind a first file of `before` lines (none: 0) and
  // checks the index, the count, the fill counter and the result.
  void Check(const std::string& what, const std::string& bytes, int before = 0, std::int64_t bad = -1) {
    SCOPED_TRACE(what + ", " + std::to_string(bytes.size()) + " bytes");
    std::int16_t first = 0;
    if (before > 0) {
      first = Open("FIRST.TEX", test::NumberedLines(before, 5));
      ASSERT_EQ(TexResult(), 0);
    }
    const std::uint16_t fill = tex_detail::Tex().fill;
    const Expected want = Reference(bytes, 10001 - fill, bad);
    gBadByte = bad;
    std::int16_t n = 0;
    {
      platform::ScopedSys sys;
      if (bad >= 0) sys->read = &ReadWithBadByte;
      n = Open("T.TEX", bytes);
    }
    EXPECT_EQ(TexResult(), want.result);
    if (want.result != 0) {
      EXPECT_EQ(tex_detail::Tex().fill, fill) << "a failed open leaves the index as it was";
    } else {
      EXPECT_EQ(TexTextCount(), static_cast<int>(want.entries.size()) - 1);
      EXPECT_EQ(tex_detail::Tex().fill, fill + want.entries.size());
      const unsigned char* idx = tex_detail::Tex().lineIndex.data() + 3 * (fill - 1);
      EXPECT_EQ(std::vector<unsigned char>(idx, idx + 3 * want.entries.size()), Encode(want.entries));
      TexClose(n);
    }
    if (first != 0) TexClose(first);
    EXPECT_EQ(TexResult(), 0);
  }
};

std::string Filled(std::size_t size, char fill = 'x') { return std::string(size, fill); }

// `s` with byte `at` set to `c` (the string grows to hold it).
std::string With(std::string s, std::size_t at, char c) {
  if (s.size() <= at) s.resize(at + 1, 'x');
  s[at] = c;
  return s;
}

TEST_F(TexIndexPassTest, EdgeCasesIndexAsTheirBytesSay) {
  const std::string kZ(1, 26);
  const std::size_t kChunk = 65536;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"CR LF lines", "A\r\nB\r\n"},
      {"CR LF lines and Ctrl-Z", "A\r\nB\r\n" + kZ},
      {"unterminated last line", "A\r\nB"},
      {"last line ended by Ctrl-Z", "A\r\nB" + kZ},
      {"Ctrl-Z alone", kZ},
      {"LF alone", "\n"},
      {"LF and Ctrl-Z", "\n" + kZ},
      {"Ctrl-Z inside, not at the end", "A" + kZ + "B\r\n"},
      {"LF-only lines", "one\ntwo\nthree\n"},
      {"a line past 255 characters", Filled(700) + "\r\n" + "B\r\n"},
      {"LF in the last byte of block 0", With(Filled(2048), 2047, '\n')},
      {"CR at 2047, LF at 2048", With(With(Filled(2049), 2047, '\r'), 2048, '\n')},
      {"Ctrl-Z at 2045", With(Filled(2046), 2045, 26)},
      {"Ctrl-Z at 2046", With(Filled(2047), 2046, 26)},
      {"Ctrl-Z at 2047", With(Filled(2048), 2047, 26)},
      {"Ctrl-Z first in block 1, after an LF", With(With(Filled(2049), 2047, '\n'), 2048, 26)},
      {"Ctrl-Z first in block 1, after a letter", With(Filled(2049), 2048, 26)},
      {"one full chunk ending with Ctrl-Z", With(Filled(kChunk), kChunk - 1, 26)},
      {"one full chunk ending with LF Ctrl-Z", With(With(Filled(kChunk), kChunk - 2, '\n'), kChunk - 1, 26)},
      {"LF last in a chunk, Ctrl-Z first in the next", With(With(Filled(kChunk + 1), kChunk - 1, '\n'), kChunk, 26)},
      {"letter last in a chunk, Ctrl-Z first in the next", With(Filled(kChunk + 1), kChunk, 26)},
      {"CR last in a chunk, LF first in the next", With(With(Filled(kChunk + 2), kChunk - 1, '\r'), kChunk, '\n')},
      {"a chunk and one byte", Filled(kChunk + 1)},
      {"9998 lines across chunks", test::NumberedLines(9998, 40)},
      {"9999 lines", test::NumberedLines(9999, 40)},
      {"9998 lines and a Ctrl-Z line", test::NumberedLines(9998, 40) + "end" + kZ},
      {"one byte short of 2047 blocks", With(Filled(kMaxFileBytes - 1), kMaxFileBytes - 2, '\n')},
      {"2047 blocks", Filled(kMaxFileBytes)},
      {"past 2047 blocks", Filled(kMaxFileBytes + 5000)},
  };
  for (const auto& c : cases) Check(c.what, c.bytes);
  // Behind another open file the index has less room.
  Check("9000 lines behind 998", test::NumberedLines(9000, 7), 998);
  Check("9000 lines behind 999", test::NumberedLines(9000, 7), 999);
}

TEST_F(TexIndexPassTest, RandomTextsIndexAsTheirBytesSay) {
  std::mt19937 rng(3401);
  static const char kAlphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\n', 26};
  for (int round = 0; round < 40; ++round) {
    const std::size_t size = rng() % (round % 8 == 0 ? 600'000u : 140'000u);
    // Long runs without an LF now and then, so that lines cross blocks.
    const unsigned lfEvery = round % 3 == 0 ? 3000 : 40;
    std::string bytes(size, 'x');
    for (char& c : bytes) c = rng() % lfEvery == 0 ? '\n' : kAlphabet[rng() % 5];
    if (!bytes.empty() && rng() % 2 == 0) bytes.back() = 26;
    if (bytes.size() > 1 && rng() % 4 == 0) bytes[bytes.size() - 2] = '\n';
    Check("round " + std::to_string(round), bytes, static_cast<int>(rng() % 3) * 50);
  }
}

TEST_F(TexIndexPassTest, ABadBlockFailsTheOpenUnlessTheIndexOverflowedBefore) {
  const std::string lines = test::NumberedLines(3000, 100);  // 306,000 bytes
  Check("bad byte in block 0", lines, 0, 10);
  Check("bad byte in the second chunk", lines, 0, 70'000);
  Check("bad byte in the last block", lines, 0, static_cast<std::int64_t>(lines.size()) - 1);
  // 9999 short lines fill the index within the first chunk: an open of
  // single blocks would have failed with "File too large" before it
  // reached the bad block of the same chunk.
  const std::string many = test::NumberedLines(9999, 4) + Filled(100'000);
  Check("bad byte after the index overflowed", many, 0, 62'000);
  Check("bad byte before the index overflowed", many, 0, 20'000);
}

TEST_F(TexIndexPassTest, AFileIsReadForwardInLargeReads) {
  static int reads = 0;
  static int seeks = 0;
  reads = seeks = 0;
  const std::string bytes = test::NumberedLines(9000, 110);  // about 1 MB
  dir.Write("BIG.TEX", bytes);
  std::int16_t n = 0;
  {
    platform::ScopedSys sys;
    sys->read = [](int fd, void* buf, std::size_t k) -> ssize_t {
      ++reads;
      return ::read(fd, buf, k);
    };
    sys->lseek = [](int fd, off_t o, int whence) -> off_t {
      ++seeks;
      return ::lseek(fd, o, whence);
    };
    TexOpen("BIG.TEX", n);
  }
  ASSERT_EQ(TexResult(), 0);
  EXPECT_EQ(TexTextCount(), 9000);
  // 64 KiB at a time: 16 reads of the 990,000 bytes and the short one.
  EXPECT_LE(reads, 17);
  EXPECT_LE(seeks, 2);
}

}  // namespace
}  // namespace qz
