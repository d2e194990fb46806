/*
 * Checks the DOS-style path functions against a temporary directory tree that stands in for drives
 * C and D. The fixture builds the tree, maps the drives and calls PathInit before each of its
 * tests; the splitting test works on strings alone and needs none of this. Searches keep their
 * state between PathFindFirst and PathFindNext, with the outcome in pathFindError.
 */
#include "common/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace qz {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("c/KALKULO/LEER");
    dir_.Write("c/KALKULO/haushalt.klk", "x");
    dir_.Write("c/KALKULO/Bericht.KLK", "x");
    dir_.Write("c/KALKULO/LIESMICH.TXT", "x");
    // Drive D lies inside drive C, so the current directory can be named as C:\KALKULO or as D:\.
    // Tests with relative names expect the D form.
    test::UseHost({{"QZ_DRIVE_C", dir_ / "c"}, {"QZ_DRIVE_D", dir_ / "c/KALKULO"}}, dir_ / "c/KALKULO");
    PathInit();
  }
  test::TempDir dir_;
};

// The codes are the DOS ones: 3 for a path not found, 15 for an invalid drive. An unmapped letter
// gives 15 whatever path follows it.
TEST_F(PathsTest, CheckTellsExistingMissingAndInvalid) {
  EXPECT_EQ(PathCheck(""), 3);
  EXPECT_EQ(PathCheck("C:\\KALKULO\\LEER"), 0) << "an existing empty directory";
  EXPECT_EQ(PathCheck("c:\\kalkulo\\leer\\"), 0);
  EXPECT_EQ(PathCheck("C:\\FEHLT"), 3);
  EXPECT_EQ(PathCheck("C:\\KALKULO\\LIESMICH.TXT"), 3) << "a file is not a directory";
  EXPECT_EQ(PathCheck("Q:\\"), 15);
  EXPECT_EQ(PathCheck("Q:\\IRGENDWO"), 15);
}

TEST_F(PathsTest, ExpansionWithAndWithoutClosingBackslash) {
  EXPECT_EQ(PathExpandDir("C:\\KALKULO"), "C:\\KALKULO\\");
  EXPECT_EQ(PathExpandDir("C:\\KALKULO\\"), "C:\\KALKULO\\");
  EXPECT_EQ(PathExpandNoSlash("C:\\"), "C:");
  EXPECT_EQ(PathExpandNoSlash("leer\\"), "D:\\LEER") << "the current drive is the one holding the directory most closely";
  EXPECT_EQ(PathDirOf("C:\\KALKULO"), "C:\\");
  EXPECT_EQ(PathDirOf("C:\\KALKULO\\*.KLK"), "C:\\KALKULO\\");
  EXPECT_EQ(PathDirOf("*.KLK"), "D:\\");
}

TEST_F(PathsTest, WalkGivesFullNamesInNameOrder) {
  EXPECT_EQ(PathFindFirst("*.KLK"), "D:\\BERICHT.KLK") << "names on the DOS side are upper case";
  EXPECT_EQ(pathFindError, 0);
  EXPECT_EQ(PathFindNext(), "D:\\HAUSHALT.KLK");
  EXPECT_EQ(PathFindNext(), "");
  EXPECT_NE(pathFindError, 0);
  EXPECT_EQ(PathFindNext(), "");
}

// Tells two empty results apart: 18 when the directory exists but nothing matches, 3 when the
// directory itself is missing.
TEST_F(PathsTest, WalkOfNothingAndOfAMissingDirectory) {
  EXPECT_EQ(PathFindFirst("C:\\KALKULO\\*.XYZ"), "");
  EXPECT_EQ(pathFindError, 18);
  EXPECT_EQ(PathFindFirst("C:\\FEHLT\\*.*"), "");
  EXPECT_EQ(pathFindError, 3);
}

TEST_F(PathsTest, MaskSelectsDirectoriesAndDotEntries) {
  std::vector<std::string> all;
  for (std::string n = PathFindFirst("C:\\KALKULO\\*.*"); !n.empty(); n = PathFindNext()) all.push_back(n);
  const std::vector<std::string> expected = {"C:\\KALKULO\\.", "C:\\KALKULO\\..", "C:\\KALKULO\\BERICHT.KLK",
                                             "C:\\KALKULO\\HAUSHALT.KLK", "C:\\KALKULO\\LEER",
                                             "C:\\KALKULO\\LIESMICH.TXT"};
  EXPECT_EQ(all, expected);
  EXPECT_EQ(PathFoundEntry().attr, 0) << "after the end the record is empty";

  PathFindFirst("C:\\KALKULO\\LEER");
  EXPECT_EQ(PathFoundEntry().attr, platform::kAttrDirectory);
  // The mask is shared state and stays 0 for the next search too, which shows that an ordinary
  // file is still found.
  pathFindAttr = 0;
  EXPECT_EQ(PathFindFirst("C:\\KALKULO\\LEER"), "") << "mask 0 admits no directory";
  EXPECT_EQ(PathFindFirst("C:\\KALKULO\\LIESMICH.TXT"), "C:\\KALKULO\\LIESMICH.TXT");
}

// A dot counts only behind the last backslash, so C:\A.B\C has no extension. A colon alone also
// ends the directory part, as in C:X.K*.
TEST(PathSplitTest, DirectoryNameAndExtension) {
  struct Case { std::string in, dir, name, ext; };
  const Case cases[] = {
      {"C:\\DATEN\\HAUSHALT.KLK", "C:\\DATEN\\", "HAUSHALT", ".KLK"},
      {"C:\\DATEN\\BERICHT", "C:\\DATEN\\", "BERICHT", ""},
      {"C:\\A.B\\C", "C:\\A.B\\", "C", ""},
      {"C:X.K*", "C:", "X", ".K*"},
      {"NAME", "", "NAME", ""},
      {"C:\\", "C:\\", "", ""},
  };
  for (const auto& c : cases) {
    std::string dir, name, ext;
    PathSplit(c.in, dir, name, ext);
    EXPECT_EQ(dir, c.dir) << c.in;
    EXPECT_EQ(name, c.name) << c.in;
    EXPECT_EQ(ext, c.ext) << c.in;
  }
}

}  // namespace
}  // namespace qz
