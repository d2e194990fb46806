// A fresh text library over a temporary drive C:, with the report off and
// plenty of memory, and helpers to build files byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/sys/heap.h"
#include "platform/host/sys/sys_io.h"
#include "test_support.h"
#include "tex/mem_file.h"
#include "tex/tex.h"

namespace qz::test {

class TexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHost({{"QZ_DRIVE_C", dir.Path()}}, dir.Path());
    platform::HeapReset(-1);
    MemFileInit();
    TexStart();
    TexReportOff();
    TexInit();
    ASSERT_EQ(TexResult(), 0);
  }
  void TearDown() override {
    TexStart();
    platform::HeapReset(-1);
  }

  // Writes `bytes` as file `name` of C:\ and opens it; the file number.
  std::int16_t Open(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    std::int16_t n = -1;
    TexOpen(name, n);
    return n;
  }

  TempDir dir;
  platform::ScopedSys sys_;  // last: the real calls are back before the rest goes
};

// Every text of the current file, read from text 1 on.
inline std::vector<std::string> ReadAll() {
  std::vector<std::string> texts;
  const int count = TexTextCount();
  if (count > 0) TexSelectText(1);
  for (int i = 0; i < count; ++i) {
    std::string line;
    TexReadLine(line);
    texts.push_back(line);
  }
  return texts;
}

// `count` lines of `width` characters with CR LF, each starting with its
// number so that texts tell each other apart.
inline std::string NumberedLines(int count, int width, char fill = 'x') {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    std::string line = std::to_string(i);
    line.resize(static_cast<std::size_t>(width), fill);
    out += line + "\r\n";
  }
  return out;
}

inline std::vector<std::string> NumberedTexts(int count, int width, char fill = 'x') {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) {
    std::string line = std::to_string(i);
    line.resize(static_cast<std::size_t>(width), fill);
    texts.push_back(line);
  }
  return texts;
}

// Makes every read of the platform fail as a broken disk does.
inline void FailReads() {
  platform::Sys().read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
}

}  // namespace qz::test
