// The driver's sheet step in-process, for what a process test cannot
// arrange: a file that goes between the search and the load, a disk that
// fails while a sheet is read.
#include "print/qzp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/paths.h"
#include "common/str.h"
#include "platform/host/program.h"
#include "platform/host/sys_io.h"
#include "print/dt_format.h"
#include "print/hdr.h"
#include "print/prn.h"
#include "print/sheet.h"
#include "tex/mem_file.h"
#include "tex/tex.h"
#include "test_support.h"

namespace qz {
namespace {

class QzpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("c/A.KLK", "A\r\neins\r\n");
    test::UseHost({{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", dir_ / "lpt1.prn"}}, dir_ / "c");
    PathInit();
    PrnInit();
    SheetInit();
    QzpInit();
  }
  test::TempDir dir_;
};

TEST_F(QzpTest, SheetThatVanishesAfterTheSearchIsADeviceError) {
  const std::string name = PathFindFirst("*.KLK");
  ASSERT_EQ(name, "C:\\A.KLK");
  ::unlink((dir_ / "c/A.KLK").c_str());
  PrnOpen("QZ.PDF");
  QzpPrintSheet(name);
  EXPECT_EQ(qzpMessageNumber, 7);
  EXPECT_EQ(dir_.Read("lpt1.prn"), "") << "nothing of the sheet is printed";
}

TEST_F(QzpTest, ReadFailureAfterTheOpeningEndsWithTheRunTimeError) {
  EXPECT_EXIT(
      {
        platform::Sys().read = [](int, void*, std::size_t) -> ssize_t {
          errno = EIO;
          return -1;
        };
        QzpPrintSheet("C:\\A.KLK");
      },
      ::testing::ExitedWithCode(100), "Laufzeitfehler 100: Lesefehler in Datei C:\\\\A\\.KLK");
}

// The program's run in this process, as its main runs it: drive C: the
// fixture's folder, `pattern` the argument; it ends the process.
[[noreturn]] void RunQzprint(const test::TempDir& dir, std::string pattern) {
  ::setenv("QZ_CONFIG", "", 1);
  ::setenv("QZ_DRIVE_C", (dir / "c").c_str(), 1);
  ::setenv("QZ_LPT1", (dir / "lpt1.prn").c_str(), 1);
  if (::chdir((dir / "c").c_str()) != 0) std::exit(99);
  std::string program = "qzprint";
  char* argv[] = {program.data(), pattern.data(), nullptr};
  platform::ProgramInit(2, argv);
  PathInit();
  StrInit();
  MemFileInit();
  TexStart();
  DtInit();
  PrnInit();
  HdrInit();
  SheetInit();
  QzpInit();
  QzpMain();
  platform::ProgramExit(0);
}

// A sheet's entry that cannot be looked at, or a folder of sheets that
// cannot be read, ends the run as a sheet that cannot be read does: the
// run-time error with the code as exit code, never a sheet left out of a
// run that ends with 0.
TEST_F(QzpTest, SheetFolderThatFailsUnderTheSearchEndsWithTheRunTimeError) {
  dir_.Write("c/B.KLK", "B\r\nzwei\r\n");
  dir_.Write("c/C.KLK", "C\r\ndrei\r\n");
  const struct {
    test::FaultAt at;
    std::string path;
    int err;
    int exitCode;
    std::string report;
  } cases[] = {
      {test::FaultAt::kStat, dir_ / "c/B.KLK", EIO, 100, "Laufzeitfehler 100: Lesefehler in Datei C:\\\\B\\.KLK"},
      {test::FaultAt::kStat, dir_ / "c/B.KLK", ENXIO, 152, "Laufzeitfehler 152: Laufwerk nicht bereit in Datei C:\\\\B"},
      {test::FaultAt::kReadDir, dir_ / "c", EIO, 100, "Laufzeitfehler 100: Lesefehler in Datei C:\\\\\\*\\.KLK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EXIT(
        {
          test::SysFault fault(c.at, c.path, c.err);
          RunQzprint(dir_, "*");
        },
        ::testing::ExitedWithCode(c.exitCode), c.report);
    if (c.at == test::FaultAt::kStat) {
      // The sheet before the failing one is printed whole, none after it.
      const std::string printed = dir_.Read("lpt1.prn");
      EXPECT_NE(printed.find("eins"), std::string::npos);
      EXPECT_EQ(printed.find("zwei"), std::string::npos);
      EXPECT_EQ(printed.find("drei"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qz
