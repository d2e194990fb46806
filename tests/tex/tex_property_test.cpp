// Random files read through the library against the texts worked out
// directly from their bytes by the rules of the text format.
#include <gtest/gtest.h>

#include <random>

#include "tex_fixture.h"

namespace qz {
namespace {

using test::ReadAll;
using test::TexTest;

constexpr char kLf = '\n';
constexpr char kCtrlZ = 26;

// The texts of a file by the format's words: text k starts after the
// (k-1)-th LF and ends before its LF, and before the CR in front of that
// LF where there is one; a last line without LF counts only when Ctrl-Z,
// not after an LF, ends the file, and then ends before the Ctrl-Z. Kept:
// 255 characters, tabs to the next multiple of 8, a tail from "\*", or
// else from "/*" with the blanks before it.
std::vector<std::string> ReferenceTexts(const std::string& bytes) {
  std::vector<std::string> raw;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != kLf) continue;
    const std::size_t end = i > start && bytes[i - 1] == '\r' ? i - 1 : i;
    raw.push_back(bytes.substr(start, end - start));
    start = i + 1;
  }
  const std::size_t n = bytes.size();
  if (n > 0 && bytes[n - 1] == kCtrlZ && (n == 1 || bytes[n - 2] != kLf)) raw.push_back(bytes.substr(start, n - 1 - start));

  std::vector<std::string> texts;
  for (std::string t : raw) {
    t = t.substr(0, 255);
    std::string expanded;
    for (char c : t) {
      if (c == '\t') {
        do expanded += ' ';
        while (expanded.size() % 8 != 0);
      } else {
        expanded += c;
      }
    }
    t = expanded.substr(0, 255);
    if (const auto p = t.find("\\*"); p != std::string::npos) {
      t.erase(p);
    } else if (const auto q = t.find("/*"); q != std::string::npos) {
      t.erase(q);
      while (!t.empty() && t.back() == ' ') t.pop_back();
    }
    texts.push_back(t);
  }
  return texts;
}

// A random file: lines of random length (now and then longer than a text
// may be) of letters, blanks, tabs, comment markers, code page 437 bytes
// and stray CR and Ctrl-Z, ended by CR LF or LF alone, and a random end.
std::string RandomFile(std::mt19937& rng, std::size_t maxBytes) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kPieces[] = {"\\*", "/*", "\t", " ", "  ", "\r", "\x1A", "\x84\x94\x81\xE1", "*", "/", "\\"};
  std::string out;
  const std::size_t target = static_cast<std::size_t>(pick(static_cast<int>(maxBytes)));
  int lines = 0;
  while (out.size() < target && lines < 9990) {
    const int len = pick(20) == 0 ? 200 + pick(400) : pick(60);
    std::string line;
    while (static_cast<int>(line.size()) < len) {
      if (pick(8) == 0) {
        line += kPieces[pick(static_cast<int>(std::size(kPieces)))];
      } else {
        line += static_cast<char>('A' + pick(58));
      }
    }
    out += line;
    out += pick(5) == 0 ? "\n" : "\r\n";
    ++lines;
  }
  switch (pick(4)) {
    case 0: out += "last line"; break;                 // no text
    case 1: out += "last line\x1A"; break;             // a text
    case 2: out += kCtrlZ; break;                      // nothing more
    default: break;
  }
  return out;
}

TEST_F(TexTest, RandomFilesReadAsTheirBytesSay) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 60; ++round) {
    const std::size_t maxBytes = round % 10 == 0 ? 400'000 : round % 3 == 0 ? 20'000 : 5'000;
    const std::string bytes = RandomFile(rng, maxBytes);
    const std::vector<std::string> want = ReferenceTexts(bytes);
    for (std::uint8_t mode : {kTexFromDisk, kTexInMemory}) {
      TexSetLoadMode(mode);
      const std::int16_t n = Open("R.TEX", bytes);
      ASSERT_EQ(TexResult(), 0) << "round " << round;
      ASSERT_EQ(TexTextCount(), static_cast<int>(want.size())) << "round " << round << " mode " << int{mode};
      EXPECT_EQ(ReadAll(), want) << "round " << round << " mode " << int{mode} << ", " << bytes.size() << " bytes";
      // And in random order, where the block buffer is reused or not.
      for (int i = 0; i < 300 && !want.empty(); ++i) {
        const int k = static_cast<int>(rng() % want.size()) + 1;
        TexSelectText(k);
        std::string line;
        TexReadLine(line);
        ASSERT_EQ(line, want[static_cast<std::size_t>(k - 1)]) << "round " << round << " text " << k;
      }
      TexClose(n);
      ASSERT_EQ(TexResult(), 0);
    }
  }
}

}  // namespace
}  // namespace qz
