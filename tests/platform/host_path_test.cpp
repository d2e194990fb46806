#include "platform/host/sys/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::platform {
namespace {

// For every path with a slash the directory is what coreutils' dirname
// says; the root has no name, and a bare name no directory.
TEST(HostPath, SplitGivesTheHoldingDirectoryAndTheLastName) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"/srv/qz/KALKULO.BAT", "/srv/qz", "KALKULO.BAT"},
      {"/KALKULO.BAT", "/", "KALKULO.BAT"},
      {"/", "/", ""},
      {"//", "/", ""},
      {"/srv/qz/", "/srv", "qz"},
      {"/srv/qz//", "/srv", "qz"},
      {"/srv//qz", "/srv", "qz"},
      {"//qz", "/", "qz"},
      {"qz/LPT1.PRN", "qz", "LPT1.PRN"},
      {"LPT1.PRN", "", "LPT1.PRN"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const HostParent parent = SplitHostPath(c.path);
    EXPECT_EQ(parent.dir, c.dir) << c.path;
    EXPECT_EQ(parent.name, c.name) << c.path;
  }
}

TEST(HostPath, JoinPutsOneSlashBetweenAndNoneAfterTheRoot) {
  EXPECT_EQ(JoinHostPath("/srv/qz", "A"), "/srv/qz/A");
  EXPECT_EQ(JoinHostPath("/", "A"), "/A");
  EXPECT_EQ(JoinHostPath("", "A"), "/A");
  EXPECT_EQ(JoinHostPath("/srv/qz/", "A"), "/srv/qz/A");
  EXPECT_EQ(JoinHostPath("/srv", "qz/A"), "/srv/qz/A");
  // Taken apart again, a joined path gives back its parts.
  const HostParent parent = SplitHostPath(JoinHostPath("/srv/qz", "A"));
  EXPECT_EQ(parent.dir, "/srv/qz");
  EXPECT_EQ(parent.name, "A");
}

}  // namespace
}  // namespace qz::platform
