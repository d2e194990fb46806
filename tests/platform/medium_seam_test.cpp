// Media files as drives seen through the system-call seam: how often the
// medium file is opened in a run, and what a read that fails inside it
// does to the file being read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_files.h"
#include "platform/host/dos/dir_search.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/host.h"
#include "platform/host/volume/medium.h"
#include "sys_faults.h"
#include "test_support.h"

namespace qz::platform {
namespace {

using test::MediumKind;

struct Kind {
  const char* name;
  MediumKind kind;
  const char* file;
  // A file large enough to be read piece by piece (an archive reads a
  // smaller one whole when it is opened).
  std::size_t bigSize;
};

const Kind kKinds[] = {
    {"FAT image", MediumKind::kFatImage, "a.img", 300000},
    {"ZIP", MediumKind::kZip, "a.zip", 1300000},
};

class MediumSeam : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (const std::string tool = test::MissingTool(test::MediumTools()); !tool.empty()) {
      GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
    }
    medium = dir / GetParam().file;
    big = test::Content(7, GetParam().bigSize);
    ASSERT_TRUE(test::MakeMedium(GetParam().kind, medium,
                                 {{"BIG.DAT", big}, {"EINS.TXT", "eins\r\n"}, {"ZWEI.TXT", test::Content(8, 5000)}}));
    SetMediumReport([](const std::string& line) { Reports().push_back(line); });
    Reports().clear();
  }
  void TearDown() override { SetMediumReport(nullptr); }

  void MapA() { test::UseHost({{"QZ_DRIVE_A", medium}, {"QZ_DRIVE_C", dir.Path()}}, dir.Path()); }

  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }

  test::TempDir dir;
  std::string medium;
  std::string big;
};

// The settings' check, the drive map, the search and every opening of a
// file share one opening of the medium file, also when files are read out
// of the medium's order and one of them twice.
TEST_P(MediumSeam, TheMediumFileIsOpenedOncePerRun) {
  const std::string path = medium;
  test::CountCall<&SysIo::open> opens([&](const char* p, int, mode_t) { return path == p; });
  MapA();
  std::vector<std::string> names;
  DirSearch s;
  for (IoCode c = s.First(Drives(), "A:\\*.*", kAttrAny); c == kOk; c = s.Next()) names.push_back(s.Current().name);
  EXPECT_EQ(names, (std::vector<std::string>{"BIG.DAT", "EINS.TXT", "ZWEI.TXT"}));
  std::string bytes;
  for (const char* name : {"ZWEI.TXT", "BIG.DAT", "EINS.TXT", "BIG.DAT"}) {
    EXPECT_EQ(test::ReadDosFile(std::string("A:\\") + name, bytes), kOk) << name;
  }
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(opens.Calls(), 1);
}

// A read of the medium file that fails in the middle of a file: the bytes
// before it arrive, the read that meets it gives 100, and one line names
// the drive, the medium file and the file.
TEST_P(MediumSeam, ReadErrorInTheMiddleOfAFileIsReadFailure) {
  MapA();
  const std::int64_t data = test::OffsetIn(medium, big);
  ASSERT_GE(data, 0) << "the file's bytes lie unpacked in the medium";
  const std::int64_t middle = data + static_cast<std::int64_t>(big.size() / 2);
  test::FailCall<&SysIo::pread> fault(EIO, 1, test::ReadCovering(middle));
  std::string bytes;
  EXPECT_EQ(test::ReadDosFile("A:\\BIG.DAT", bytes), kReadError);
  EXPECT_EQ(fault.Failures(), 1);
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_LT(bytes.size(), big.size() / 2 + 1);
  EXPECT_EQ(bytes, big.substr(0, bytes.size()));
  const std::string line = "Laufwerk A: (" + medium + "): \\BIG.DAT: ";
  ASSERT_EQ(Reports().size(), 1u);
  if (GetParam().kind == MediumKind::kFatImage) {
    EXPECT_EQ(Reports()[0], line + "Lesefehler in der Abbilddatei");
  } else {
    // The rest is libarchive's own text of the failed read.
    EXPECT_EQ(Reports()[0].rfind(line + "Archiv besch\u00e4digt: ", 0), 0u) << Reports()[0];
  }
  // The other files stay readable.
  EXPECT_EQ(test::ReadDosFile("A:\\EINS.TXT", bytes), kOk);
  EXPECT_EQ(bytes, "eins\r\n");
}

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

INSTANTIATE_TEST_SUITE_P(Media, MediumSeam, ::testing::ValuesIn(kKinds), [](const auto& param) {
  return std::string(param.param.kind == MediumKind::kZip ? "Zip" : "FatImage");
});

}  // namespace
}  // namespace qz::platform
