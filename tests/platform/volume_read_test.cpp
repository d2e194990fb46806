// What the programs read of a drive, the same on every kind of drive: a
// host folder, a FAT image (made by mkfs.fat and mcopy) and a ZIP archive
// (made by bsdtar) holding one tree. The expected names, sizes and bytes
// are the tree's as written here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "media_files.h"
#include "platform/host/dos/dir_search.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "test_support.h"

namespace qz::platform {
namespace {

enum class DriveKind { kFolder, kFatImage, kZip };

// One parameter of the suite. The name goes into messages and may hold a blank, so the test names
// are made from the kind instead.
struct Kind {
  const char* name;
  DriveKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Kind;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

using Listed = std::tuple<std::string, int, std::int64_t>;

// Each test runs once per kind of drive, with the tree built afresh as drive A, so one set of
// expectations holds for folder, image and archive alike.
class VolumeRead : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    // The tools are asked for whatever the kind, so the folder tests are skipped too when one is
    // missing. The skip leaves SetUp before drive A exists, and GoogleTest then does not run the
    // test body.
    if (const std::string tool = test::MissingTool(test::MediumTools()); !tool.empty()) {
      GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
    }
    big = test::Content(3, 70000);  // many clusters, and a ZIP entry read piece by piece after its start
    const std::map<std::string, std::string> tree = {
        {"BIG.DAT", big},
        {"EINS.TXT", "eins\r\n"},
        {"ZWEI.TXT", "erste Zeile\r\nzweite\r\n\r\nvierte"},
        {"UNTER/DREI.TXT", "drei\r\n"},
        {"UNTER/TIEF/VIER.DAT", test::Content(4, 1000)},
    };
    std::string root;
    // For the folder the root is a directory, for the other two the medium's file. A failed
    // ASSERT_TRUE here also keeps the test body from running.
    switch (GetParam().kind) {
      case DriveKind::kFolder:
        for (const auto& [name, bytes] : tree) dir.Write("a/" + name, bytes);
        root = dir / "a";
        break;
      case DriveKind::kFatImage:
        root = dir / "a.img";
        ASSERT_TRUE(test::MakeMedium(test::MediumKind::kFatImage, root, tree));
        break;
      case DriveKind::kZip:
        root = dir / "a.zip";
        ASSERT_TRUE(test::MakeMedium(test::MediumKind::kZip, root, tree));
        break;
    }
    test::UseHost({{"QZ_DRIVE_A", root}, {"QZ_DRIVE_C", dir.Path()}}, dir.Path());
  }

  // Lists what First and Next deliver, in their order, until a code other than kOk. An error ends
  // the list just as the normal end does, so an empty result does not tell the two apart. The
  // read-only bit is masked out and plays no part in the comparison.
  static std::vector<Listed> Search(const std::string& pattern, std::uint8_t mask = kAttrAny) {
    std::vector<Listed> out;
    DirSearch s;
    for (IoCode c = s.First(Drives(), pattern, mask); c == kOk; c = s.Next()) {
      out.emplace_back(s.Current().name, s.Current().attr & ~kAttrReadOnly, s.Current().size);
    }
    return out;
  }

  test::TempDir dir;
  std::string big;
};

TEST_P(VolumeRead, SearchFindsTheSameEntriesInNameOrder) {
  // Sizes count the CR LF pairs: ZWEI.TXT is 13 + 8 + 2 + 6 = 29 bytes. The root lists no "." and
  // "..", a subdirectory does.
  const struct {
    const char* pattern;
    std::vector<Listed> want;
  } cases[] = {
      {"A:\\*.*",
       {{"BIG.DAT", kAttrArchive, 70000}, {"EINS.TXT", kAttrArchive, 6}, {"UNTER", kAttrDirectory, 0},
        {"ZWEI.TXT", kAttrArchive, 29}}},
      {"A:\\*.TXT", {{"EINS.TXT", kAttrArchive, 6}, {"ZWEI.TXT", kAttrArchive, 29}}},
      {"a:\\????.txt", {{"EINS.TXT", kAttrArchive, 6}, {"ZWEI.TXT", kAttrArchive, 29}}},
      {"A:\\UNTER\\*.*",
       {{".", kAttrDirectory, 0}, {"..", kAttrDirectory, 0}, {"DREI.TXT", kAttrArchive, 6}, {"TIEF", kAttrDirectory, 0}}},
      {"A:\\unter\\tief\\V*", {{"VIER.DAT", kAttrArchive, 1000}}},
      {"A:\\UNTER\\X*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Search(c.pattern), c.want) << c.pattern;
  // Without the directory bit in the mask, no directory.
  EXPECT_EQ(Search("A:\\UNTER\\*.*", kAttrArchive), (std::vector<Listed>{{"DREI.TXT", kAttrArchive, 6}}));
  // Asked directly, because Search would show a missing directory as an empty list, the same as a
  // pattern without a match.
  DirSearch s;
  EXPECT_EQ(s.First(Drives(), "A:\\FEHLT\\*.*", kAttrAny), kPathNotFound);
}

TEST_P(VolumeRead, FilesReadByteForByteWholeAndFromASeek) {
  std::string bytes;
  EXPECT_EQ(test::ReadDosFile("A:\\BIG.DAT", bytes), kOk);
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(test::ReadDosFile("a:\\unter\\tief\\vier.dat", bytes), kOk);
  EXPECT_EQ(bytes, test::Content(4, 1000));
  File f;
  ASSERT_EQ(f.Open("A:\\BIG.DAT", OpenMode::kRead), kOk);
  std::int64_t size = 0;
  EXPECT_EQ(f.Size(size), kOk);
  EXPECT_EQ(size, 70000);
  // The second position lies before the first, so the file must also go backwards. At 69990 just
  // 10 bytes are left: the read still gives kOk, got is 10, and substr stops at the end likewise.
  for (const std::int64_t at : {std::int64_t{40000}, std::int64_t{513}, std::int64_t{69990}}) {
    char buf[100];
    std::size_t got = 0;
    ASSERT_EQ(f.Seek(at), kOk);
    ASSERT_EQ(f.Read(buf, sizeof buf, got), kOk);
    EXPECT_EQ(std::string(buf, got), big.substr(static_cast<std::size_t>(at), 100)) << at;
  }
}

TEST_P(VolumeRead, OpeningCodes) {
  // A missing last name is kFileNotFound; a missing directory on the way, or a file used as one,
  // is kPathNotFound; a directory opened as a file is kAccessDenied.
  const struct {
    const char* path;
    IoCode code;
  } cases[] = {
      {"A:\\EINS.TXT", kOk}, {"A:\\FEHLT.TXT", kFileNotFound}, {"A:\\FEHLT\\EINS.TXT", kPathNotFound},
      {"A:\\EINS.TXT\\X", kPathNotFound}, {"A:\\UNTER", kAccessDenied},
  };
  for (const auto& c : cases) {
    File f;
    EXPECT_EQ(f.Open(c.path, OpenMode::kRead), c.code) << c.path;
  }
}

TEST_P(VolumeRead, TextLinesByTheLineRule) {
  TextReader r;
  ASSERT_EQ(r.Open("A:\\ZWEI.TXT"), kOk);
  std::vector<std::string> lines;
  IoCode code = kOk;
  // AtEnd also reports through code, so the check after the loop tells the end of the file from an
  // error. The empty third line counts, and so does the last one, which has no line end.
  while (!r.AtEnd(code)) {
    std::string line;
    ASSERT_EQ(r.ReadLine(line), kOk);
    lines.push_back(line);
  }
  EXPECT_EQ(code, kOk);
  EXPECT_EQ(lines, (std::vector<std::string>{"erste Zeile", "zweite", "", "vierte"}));
}

TEST_P(VolumeRead, EntriesHaveOneIdentityAndTreesHoldTheirDirectories) {
  FileId byName, opened, other;
  EXPECT_EQ(FileIdOf("A:\\UNTER\\DREI.TXT", byName), kOk);
  File f;
  ASSERT_EQ(f.Open("a:\\Unter\\Drei.txt", OpenMode::kRead), kOk);
  EXPECT_EQ(f.Id(opened), kOk);
  EXPECT_EQ(opened, byName);
  EXPECT_EQ(FileIdOf("A:\\EINS.TXT", other), kOk);
  EXPECT_NE(other, byName);
  // A directory lies within itself, and a backslash at the end of the tree's name makes no
  // difference.
  const struct {
    const char* dir;
    const char* tree;
    bool within;
  } cases[] = {
      {"A:\\UNTER", "A:\\", true}, {"A:\\UNTER\\TIEF", "A:\\UNTER", true}, {"A:\\UNTER", "A:\\UNTER\\", true},
      {"A:\\", "A:\\UNTER", false}, {"A:\\UNTER", "A:\\UNTER\\TIEF", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
    // test.
    bool within = !c.within;
    EXPECT_EQ(DirWithin(c.dir, c.tree, within), kOk) << c.dir << " in " << c.tree;
    EXPECT_EQ(within, c.within) << c.dir << " in " << c.tree;
  }
}

const Kind kKinds[] = {{"folder", DriveKind::kFolder}, {"FAT image", DriveKind::kFatImage}, {"ZIP", DriveKind::kZip}};

// The outer param is GoogleTest's description of the instance, the inner one the Kind. Test names
// may hold letters and digits but no blanks, hence "FatImage" here.
INSTANTIATE_TEST_SUITE_P(Drives, VolumeRead, ::testing::ValuesIn(kKinds), [](const auto& param) {
  const DriveKind kind = param.param.kind;
  return std::string(kind == DriveKind::kFolder ? "Folder" : kind == DriveKind::kFatImage ? "FatImage" : "Zip");
});

}  // namespace
}  // namespace qz::platform
