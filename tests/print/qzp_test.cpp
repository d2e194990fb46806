// The driver's sheet step in-process, for what a process test cannot
// arrange: a file that goes between the search and the load, a disk that
// fails while a sheet is read.
#include "print/qzp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/paths.h"
#include "platform/host/sys_io.h"
#include "print/prn.h"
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

}  // namespace
}  // namespace qz
