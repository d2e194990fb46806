// The start batch file on a temporary drive folder C:, with faults made
// through the system-call seam: it is written whole or not at all, its
// temporary never stays behind, and one that is there is never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "install/copy.h"
#include "install/inst.h"
#include "platform/console/console.h"
#include "platform/host/text/cp437.h"
#include "platform/host/sys/sys_io.h"
#include "screen_harness.h"
#include "test_support.h"

namespace qz {
namespace {

namespace pf = platform;

const std::string kBatch = "CD C:\\KALKULO\r\nQZ\r\nCD C:\\\r\n";

// The faults of one case.
struct Fault {
  int writeErrno = 0;       // every write fails so
  int renameErrno = 0;      // the rename fails so, before doing anything
  bool otherFirst = false;  // another program makes KALKULO.BAT just before the move
};
Fault fault;
std::string otherBatch;  // host path of the other program's file

ssize_t FaultyWrite(int fd, const void* buf, std::size_t n) {
  if (fault.writeErrno != 0) {
    errno = fault.writeErrno;
    return -1;
  }
  return ::write(fd, buf, n);
}

void MakeOther() {
  if (!fault.otherFirst) return;
  const int fd = ::open(otherBatch.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "REM fremd\r\n", 11), 11);
  ::close(fd);
}

int FaultyRename(const char* from, const char* to, unsigned flags) {
  MakeOther();
  if (fault.renameErrno != 0) {
    errno = fault.renameErrno;
    return -1;
  }
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int links = 0;
int CountingLink(const char* from, const char* to) {
  ++links;
  return ::link(from, to);
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDir("a");
    dir.MakeDir("c/KALKULO");
    test::UseHost({{"QZ_DRIVE_A", dir / "a"}, {"QZ_DRIVE_C", dir / "c"}}, dir / "a");
    dev = &pf::UseMemoryConsole();
    PathInit();
    CopyInit();
    CopyOpenWindow(1, 1, 80, 25, pf::kBlankAttr);
    otherBatch = dir / "c/KALKULO.BAT";
  }
  // The names in C:'s root.
  std::vector<std::string> Root() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "c")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Lines(std::vector<std::string> rows) {
    for (auto& r : rows) r = pf::Cp437ToUtf8(r);
    return test::ScreenDiff(*dev, rows);
  }
  test::TempDir dir;
  pf::MemoryDevice* dev = nullptr;
};

TEST_F(BatchTest, WrittenWholeOrNotAtAllAndTheTemporaryNeverStays) {
  const struct {
    const char* what;
    Fault fault;
    std::int16_t code;
    std::string batch;  // what KALKULO.BAT holds afterwards; empty: none
    std::vector<std::string> lines;
  } cases[] = {
      {"written", {}, 0, kBatch, {}},
      {"disk full", {ENOSPC, 0, false}, 101, "", {"Fehler 101 : Disk ist voll."}},
      {"read-only disk at the move", {0, EROFS, false}, 150, "", {"Fehler 150 : Disk ist schreibgesch\x81tzt."}},
      {"another program's file just before the move", {0, 0, true}, 0, "REM fremd\r\n", {}},
      // A file system that cannot rename without replacing: link and unlink.
      {"moved by a second name", {0, EINVAL, false}, 0, kBatch, {}},
      {"another's file, moved by a second name", {0, EINVAL, true}, 0, "REM fremd\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "c/KALKULO.BAT");
    SetUp();
    fault = c.fault;
    {
      pf::ScopedSys sys;
      sys->write = &FaultyWrite;
      sys->rename = &FaultyRename;
      sys->link = &CountingLink;
      links = 0;
      EXPECT_EQ(InstWriteBatch("C:", "C:\\KALKULO"), c.code);
    }
    EXPECT_EQ(links, c.fault.renameErrno == EINVAL ? 1 : 0);
    EXPECT_EQ(Lines(c.lines), "");
    if (c.batch.empty()) {
      EXPECT_EQ(Root(), (std::vector<std::string>{"KALKULO"}));
    } else {
      EXPECT_EQ(Root(), (std::vector<std::string>{"KALKULO", "KALKULO.BAT"}));
      EXPECT_EQ(dir.Read("c/KALKULO.BAT"), c.batch);
    }
  }
}

TEST_F(BatchTest, OneThereAndTemporaryNamesInUseAreLeftAsTheyAre) {
  dir.Write("c/KALKUL0.$$$", "mine");
  dir.Write("c/kalkul1.$$$", "mine too");
  EXPECT_EQ(InstWriteBatch("C:", "C:\\KALKULO"), 0);
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), kBatch);
  EXPECT_EQ(dir.Read("c/KALKUL0.$$$"), "mine");
  EXPECT_EQ(dir.Read("c/kalkul1.$$$"), "mine too");
  EXPECT_FALSE(dir.Exists("c/KALKUL2.$$$"));
  dir.Write("c/KALKULO.BAT", "REM meine\r\n");
  EXPECT_EQ(InstWriteBatch("C:", "C:\\ANDERS"), 0);
  EXPECT_EQ(dir.Read("c/KALKULO.BAT"), "REM meine\r\n");
  EXPECT_EQ(Lines({}), "");
}

}  // namespace
}  // namespace qz
