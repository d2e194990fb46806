// The text library on a 4 MB text file: opening with the indexing pass,
// and reading all texts in order and in random order. The file is left in
// $TMPDIR/qz_tex_bench/BIG.TEX so that other tools can be timed on it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/host/frame/host.h"
#include "tex/mem_file.h"
#include "tex/tex.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 9000;  // the shared index holds 9998 texts of one file

// Lines of 300 to 590 characters (letters, blanks, a tab, now and then a
// comment) with CR LF: 9000 of them make about 4 MB.
std::string BigFile() {
  std::mt19937 rng(4);
  std::string out;
  for (int i = 0; i < kLines; ++i) {
    const int len = 300 + static_cast<int>(rng() % 291);
    std::string line = "Zeile " + std::to_string(i + 1) + "\t";
    while (static_cast<int>(line.size()) < len) {
      line += static_cast<char>(rng() % 7 == 0 ? ' ' : 'a' + rng() % 26);
    }
    if (i % 10 == 0) line.replace(100, 2, "/*");
    out += line + "\r\n";
  }
  return out;
}

const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp != nullptr ? tmp : "/tmp") / "qz_tex_bench";
    fs::create_directories(dir);
    const std::string bytes = BigFile();
    std::ofstream(dir / "BIG.TEX", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dir.string();
  }();
  return folder;
}

void FreshLibrary() {
  const std::string folder = Folder();
  qz::platform::InitHost(
      [folder](const char* name) -> const char* { return std::string(name) == "QZ_DRIVE_C" ? folder.c_str() : nullptr; },
      folder, [](const std::string&) {});
  qz::MemFileInit();
  qz::TexStart();
  qz::TexReportOff();
  qz::TexInit();
}

std::int64_t FileBytes() { return static_cast<std::int64_t>(fs::file_size(fs::path(Folder()) / "BIG.TEX")); }

void BM_OpenAndIndex(benchmark::State& state) {
  FreshLibrary();
  for (auto _ : state) {
    std::int16_t n = 0;
    qz::TexOpen("BIG.TEX", n);
    if (qz::TexResult() != 0 || qz::TexTextCount() != kLines) state.SkipWithError("open failed");
    qz::TexClose(n);
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
  qz::TexDone();
}
BENCHMARK(BM_OpenAndIndex)->Unit(benchmark::kMillisecond);

void BM_ReadAllInOrder(benchmark::State& state) {
  FreshLibrary();
  std::int16_t n = 0;
  qz::TexOpen("BIG.TEX", n);
  std::string line;
  for (auto _ : state) {
    qz::TexSelectText(1);
    for (int k = 0; k < kLines; ++k) qz::TexReadLine(line);
    benchmark::DoNotOptimize(line);
  }
  if (qz::TexResult() != 0) state.SkipWithError("read failed");
  state.SetItemsProcessed(state.iterations() * kLines);
  qz::TexDone();
}
BENCHMARK(BM_ReadAllInOrder)->Unit(benchmark::kMillisecond);

void BM_ReadAllAtRandom(benchmark::State& state) {
  FreshLibrary();
  std::int16_t n = 0;
  qz::TexOpen("BIG.TEX", n);
  std::vector<int> order(kLines);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::string line;
  for (auto _ : state) {
    for (int k : order) {
      qz::TexSelectText(k);
      qz::TexReadLine(line);
    }
    benchmark::DoNotOptimize(line);
  }
  if (qz::TexResult() != 0) state.SkipWithError("read failed");
  state.SetItemsProcessed(state.iterations() * kLines);
  qz::TexDone();
}
BENCHMARK(BM_ReadAllAtRandom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
