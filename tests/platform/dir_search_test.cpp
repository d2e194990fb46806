#include "platform/host/dos/dir_search.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "test_support.h"

namespace qz::platform {
namespace {

TEST(Wildcards, NameAndExtensionMatchSeparately) {
  struct Case { std::string pattern, name; bool match; };
  const Case cases[] = {
      {"*", "BERICHT.KLK", true},       {"*.*", "README", true},
      {"*.KLK", "bericht.klk", true},   {"*.KLK", "BERICHT.KLKX", false},
      {"*.KLK", "BERICHT", false},      {"BER*.KLK", "BERICHT.KLK", true},
      {"BER*", "BERICHT.KLK", true},    {"BERICHT", "BERICHT", true},
      {"BERICHT", "BERICHT.KLK", false}, {"B?RICHT.KLK", "BERICHT.KLK", true},
      {"BERICHT?.KLK", "BERICHT.KLK", true},  // "?" matches nothing at the end
      {"B?.KLK", "BERICHT.KLK", false}, {"*.K?K", "A.KLK", true},
      {"*.K*", "A.KLK", true},          {"A*Z.KLK", "ABC.KLK", true},  // after "*" nothing counts
      {"*.KLK", "my.file.klk", true},   {"*.*", ".", true},
      {"*.KLK", ".", false},            {"..", "..", true},
      {"?????", "M\x84RZ", true},       {"???", "M\x84RZ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

class DirSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("c/k/b.klk", "b");
    dir_.Write("c/k/A.KLK", "aa");
    dir_.Write("c/k/.versteckt.klk", "h");
    dir_.Write("c/k/nurlesen.klk", "r");
    ::chmod((dir_ / "c/k/nurlesen.klk").c_str(), 0444);
    dir_.MakeDir("c/k/unter.klk");
    dir_.Write("c/k/ziel", "x");
    ASSERT_EQ(::symlink((dir_ / "c/k/ziel").c_str(), (dir_ / "c/k/link.klk").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "c/k/fehlt").c_str(), (dir_ / "c/k/kaputt.klk").c_str()), 0);
    ::mkfifo((dir_ / "c/k/rohr.klk").c_str(), 0644);
    drives_ = std::make_unique<DriveMap>(Roots(), dir_ / "c");
  }
  std::array<std::string, 26> Roots() {
    std::array<std::string, 26> r;
    r[2] = dir_ / "c";
    return r;
  }
  std::vector<std::pair<std::string, int>> All(const std::string& pattern, std::uint8_t mask) {
    std::vector<std::pair<std::string, int>> out;
    DirSearch s;
    for (IoCode c = s.First(*drives_, pattern, mask); c == 0; c = s.Next()) {
      out.emplace_back(s.Current().name, s.Current().attr);
    }
    return out;
  }
  test::TempDir dir_;
  std::unique_ptr<DriveMap> drives_;
};

TEST_F(DirSearchTest, EveryKindOfEntryWithItsAttributes) {
  // A folder without write permission is no read-only entry.
  ::chmod((dir_ / "c/k/unter.klk").c_str(), 0555);
  const std::vector<std::pair<std::string, int>> expected = {
      {".VERSTECKT.KLK", 0x22}, {"A.KLK", 0x20}, {"B.KLK", 0x20}, {"LINK.KLK", 0x20},
      {"NURLESEN.KLK", 0x21},   {"UNTER.KLK", 0x10},
  };
  EXPECT_EQ(All("C:\\K\\*.KLK", kAttrAny), expected) << "sorted ignoring case; no fifo, no dangling link";
}

// A link is the entry it leads to, and the record says it is a link (the
// installer reads nothing through one that leads out of its medium).
TEST_F(DirSearchTest, LinksAreFollowedAndSaidToBeLinks) {
  ASSERT_EQ(::symlink((dir_ / "c/k/unter.klk").c_str(), (dir_ / "c/k/ordner.klk").c_str()), 0);
  std::vector<std::string> links;
  DirSearch s;
  for (IoCode c = s.First(*drives_, "C:\\K\\*.KLK", kAttrAny); c == 0; c = s.Next()) {
    if (s.Current().link) links.push_back(s.Current().name + (s.Current().attr == kAttrDirectory ? "\\" : ""));
  }
  EXPECT_EQ(links, (std::vector<std::string>{"LINK.KLK", "ORDNER.KLK\\"}));
}

TEST_F(DirSearchTest, NamesDifferingOnlyInCaseAreOneDosName) {
  dir_.Write("c/k/B.KLK", "B");
  DirSearch s;
  ASSERT_EQ(s.First(*drives_, "C:\\K\\B.*", kAttrAny), kOk);
  EXPECT_EQ(s.Current().name, "B.KLK");
  EXPECT_EQ(s.Next(), kNoMoreFiles) << "b.klk and B.KLK are listed once";
}

TEST_F(DirSearchTest, MaskAdmitsHiddenAndDirectoriesOnlyWhenAsked) {
  const std::vector<std::pair<std::string, int>> files = {
      {"A.KLK", 0x20}, {"B.KLK", 0x20}, {"LINK.KLK", 0x20}, {"NURLESEN.KLK", 0x21}};
  EXPECT_EQ(All("C:\\K\\*.KLK", 0), files);
  auto dirs = All("C:\\K\\*.*", kAttrDirectory);
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs[0].first, ".");
  EXPECT_EQ(dirs[1].first, "..");
}

TEST_F(DirSearchTest, RootHasNoDotEntriesAndCodesForFailures) {
  auto root = All("C:\\*.*", kAttrAny);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].first, "K");
  DirSearch s;
  EXPECT_EQ(s.First(*drives_, "C:\\K\\*.XYZ", kAttrAny), kNoMoreFiles);
  EXPECT_EQ(s.First(*drives_, "C:\\FEHLT\\*.*", kAttrAny), kPathNotFound);
  EXPECT_EQ(s.First(*drives_, "C:\\K\\b.klk\\*.*", kAttrAny), kPathNotFound);
  EXPECT_EQ(s.First(*drives_, "X:\\*.*", kAttrAny), kPathNotFound);
  EXPECT_EQ(s.First(*drives_, "k\\a.klk", kAttrAny), kOk) << "relative patterns search the current directory";
  EXPECT_EQ(s.Current().name, "A.KLK");
  EXPECT_EQ(s.Current().size, 2);
  EXPECT_EQ(s.Next(), kNoMoreFiles);
}

// Only an entry that has gone (or a link to nothing) is passed over: one
// that is there but cannot be looked at, or a directory that cannot be
// opened or read whole, is the failure of the step that meets it, with
// its code; after a failed entry the walk goes on.
TEST_F(DirSearchTest, FailuresToLookOrReadAreTheSearchsOwn) {
  using Steps = std::vector<std::pair<IoCode, std::string>>;
  struct Case {
    test::FaultAt at;
    std::string path;
    int err;
    Steps steps;  // First, then Next until 18
  };
  const Case cases[] = {
      {test::FaultAt::kStat, dir_ / "c/k/b.klk", EIO, {{0, "A.KLK"}, {kReadError, "B.KLK"}, {18, ""}}},
      {test::FaultAt::kStat, dir_ / "c/k/A.KLK", ENXIO, {{kDriveNotReady, "A.KLK"}, {0, "B.KLK"}, {18, ""}}},
      {test::FaultAt::kStat, dir_ / "c/k/b.klk", ENOENT, {{0, "A.KLK"}, {18, ""}}},
      {test::FaultAt::kReadDir, dir_ / "c/k", EIO, {{kReadError, ""}}},
      {test::FaultAt::kReadDir, dir_ / "c", EIO, {{kReadError, ""}}},  // the folder on the way
      {test::FaultAt::kOpenDir, dir_ / "c/k", EACCES, {{kAccessDenied, ""}}},
      {test::FaultAt::kOpenDir, dir_ / "c/k", ENOENT, {{kPathNotFound, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.err));
    test::SysFault fault(c.at, c.path, c.err);
    DirSearch s;
    Steps got;
    IoCode code = s.First(*drives_, "C:\\K\\?.KLK", kAttrAny);
    got.emplace_back(code, s.Current().name);
    while (code != kNoMoreFiles && got.size() < c.steps.size()) {
      code = s.Next();
      got.emplace_back(code, s.Current().name);
    }
    EXPECT_EQ(got, c.steps);
  }
}

// The host's byte order puts capitals before small letters and "_"
// between them; the search's order is that of the upper-cased names.
TEST_F(DirSearchTest, NamesComeInTheOrderOfTheirUpperCaseWhateverTheHostsOrder) {
  dir_.MakeDir("c/mix");
  for (const char* name : {"c.klk", "B.KLK", "_x.klk", "a.klk", "Z.KLK", "[.KLK"}) dir_.Write(std::string("c/mix/") + name, "");
  const std::vector<std::pair<std::string, int>> expected = {
      {"A.KLK", 0x20}, {"B.KLK", 0x20}, {"C.KLK", 0x20}, {"Z.KLK", 0x20}, {"[.KLK", 0x20}, {"_X.KLK", 0x20}};
  EXPECT_EQ(All("C:\\MIX\\*.KLK", kAttrAny), expected);
}

// The probe of a folder says "path not found" exactly where a search of
// every name there does for the folder itself, and nothing else: on host folders (with the
// entries a search passes over or fails at first) and on a medium.
TEST_F(DirSearchTest, ProbeOfAFolderAnswersAsTheSearchOfEveryName) {
  // Names before "." in the search's order meet the look first.
  dir_.MakeDir("c/schleife");
  ASSERT_EQ(::symlink("-runde", (dir_ / "c/schleife/-runde").c_str()), 0);
  dir_.MakeDir("c/kaputt");
  ASSERT_EQ(::symlink((dir_ / "fehlt").c_str(), (dir_ / "c/kaputt/!weg").c_str()), 0);
  dir_.MakeDir("c/rohr");
  ::mkfifo((dir_ / "c/rohr/!rohr").c_str(), 0644);
  dir_.MakeDir("c/leer");
  const std::string img = dir_ / "a.img";
  dir_.Write("inhalt", "x");
  ASSERT_EQ(std::system(("mkfs.fat -C " + test::ShellQuote(img) + " 360 >/dev/null && mmd -i " +
                         test::ShellQuote(img) + " ::/DATEN && mcopy -i " + test::ShellQuote(img) + " " +
                         test::ShellQuote(dir_ / "inhalt") + " ::/DATEN/X.KLK")
                            .c_str()),
            0);
  std::array<std::string, 26> roots = Roots();
  roots[0] = img;
  const DriveMap drives(roots, dir_ / "c");
  ASSERT_NE(drives.MediumOf('A'), nullptr);
  struct Case {
    std::string dir;
    IoCode probe;
    test::FaultAt at = test::FaultAt::kStat;
    std::string faultPath{};
    int err = 0;
  };
  const std::string longDir = "C:\\" + std::string(250, 'L') + "\\";
  const Case cases[] = {
      {"C:\\", kOk},
      {"C:\\K\\", kOk},
      {"c:\\k\\", kOk},
      {"C:\\LEER\\", kOk},
      {"C:\\FEHLT\\", kPathNotFound},
      {"C:\\K\\B.KLK\\", kPathNotFound},
      {"C:\\FEHLT\\TIEFER\\", kPathNotFound},
      {"X:\\", kPathNotFound},
      {longDir, kPathNotFound},
      {"C:\\SCHLEIFE\\", kOk},  // its first entry is a loop of links: that entry's failure
      {"C:\\KAPUTT\\", kOk},              // a dangling link is passed over
      {"C:\\ROHR\\", kOk},                // so is a fifo
      {"C:\\K\\", kOk, test::FaultAt::kStat, dir_ / "c/k/.", EIO},
      {"C:\\K\\", kPathNotFound, test::FaultAt::kStat, dir_ / "c/k/.", ENAMETOOLONG},
      {"C:\\K\\", kPathNotFound, test::FaultAt::kOpenDir, dir_ / "c/k", ENOENT},
      {"C:\\K\\", kOk, test::FaultAt::kOpenDir, dir_ / "c/k", EACCES},
      {"C:\\K\\", kOk, test::FaultAt::kReadDir, dir_ / "c/k", EIO},
      {"C:\\K\\", kPathNotFound, test::FaultAt::kStat, dir_ / "c/k", ENOENT},
      {"C:\\K\\", kOk, test::FaultAt::kStat, dir_ / "c/k", EIO},
      {"A:\\", kOk},
      {"A:\\DATEN\\", kOk},
      {"A:\\FEHLT\\", kPathNotFound},
      {"A:\\DATEN\\X.KLK\\", kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.faultPath + " " + std::to_string(c.err));
    std::optional<test::SysFault> fault;
    if (!c.faultPath.empty()) fault.emplace(c.at, c.faultPath, c.err);
    DirSearch search;
    const IoCode first = search.First(drives, c.dir + "*.*", kAttrAny);
    // A 3 with an entry's name is that entry's failure, but for the
    // folder's own ".".
    const bool folder = search.Current().name.empty() || search.Current().name == ".";
    EXPECT_EQ(first == kPathNotFound && folder ? kPathNotFound : kOk, c.probe) << "the search gave " << first;
    DirSearch probe;
    EXPECT_EQ(probe.Probe(drives, c.dir), c.probe);
  }
}

}  // namespace
}  // namespace qz::platform
