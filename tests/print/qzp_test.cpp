// The driver's sheet step in-process, for what a process test cannot
// arrange: a file that goes between the search and the load, a disk that
// fails while a sheet is read.
#include "print/qzp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/str.h"
#include "platform/host/frame/program.h"
#include "platform/host/sys/sys_io.h"
#include "media_files.h"
#include "print/dt_format.h"
#include "print/hdr.h"
#include "print/prn.h"
#include "print/sheet.h"
#include "tex/mem_file.h"
#include "tex/tex.h"
#include "sys_faults.h"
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

// A read of the medium file that fails in the middle of a sheet, inside a
// FAT image or a ZIP entry, ends the run as on a folder drive: the
// run-time error with the code as exit code.
TEST_F(QzpTest, ReadFailureInsideAMediumFileEndsWithTheRunTimeError) {
  if (const std::string tool = test::MissingTool(test::MediumTools()); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  // A sheet of long lines: the reader reads every byte of each.
  std::string sheet = "GROSS\r\n";
  for (int i = 1; i <= 60; ++i) sheet += "Zeile " + std::to_string(i) + std::string(22000, '.') + "\r\n";
  for (const auto& [file, kind] : {std::pair{"m.img", test::MediumKind::kFatImage}, std::pair{"m.zip", test::MediumKind::kZip}}) {
    SCOPED_TRACE(file);
    const std::string medium = dir_ / file;
    const std::string bytes = kind == test::MediumKind::kZip ? sheet : sheet.substr(0, 300000) + "\r\n";
    ASSERT_TRUE(test::MakeMedium(kind, medium, {{"GROSS.KLK", bytes}}));
    const std::int64_t middle = test::OffsetIn(medium, bytes) + static_cast<std::int64_t>(bytes.size() / 2);
    EXPECT_EXIT(
        {
          test::UseHost({{"QZ_DRIVE_A", medium}, {"QZ_DRIVE_C", dir_ / "c"}, {"QZ_LPT1", dir_ / "lpt1.prn"}}, dir_ / "c");
          PathInit();
          PrnInit();
          SheetInit();
          QzpInit();
          test::FailCall<&platform::SysIo::pread> fault(EIO, 1, test::ReadCovering(middle));
          QzpPrintSheet("A:\\GROSS.KLK");
          std::exit(3);  // not reached
        },
        ::testing::ExitedWithCode(100), "Laufzeitfehler 100: Lesefehler in Datei A:\\\\GROSS\\.KLK");
  }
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

// A printed line as the long way makes it: the formatted text with
// underscores in the field, 25 characters.
std::string LongWay(const SheetLine& line) {
  std::string text = SheetFormatLine(line);
  StrFillRange('_', text, line.fieldColumn + 1, line.fieldWidth);
  StrSetLength(text, kSheetLineWidth);
  return text;
}

// Lines as loaded take the short way where their field lies in their 25
// characters; it must give what the long way gives, on every line.
TEST_F(QzpTest, PrintedLineIsTheSameEitherWay) {
  const std::string loaded[] = {
      "Betrag [ 12,50]", "ohne Feld", "", "[1]", "[1]]", "x[1]y[2]", std::string(20, 'x') + "[12]y",
      std::string(21, 'x') + "[12]", std::string(22, 'x') + "[12]", std::string(20, 'x') + "[ 1234,5]",
      std::string(24, 'x') + "[12]", std::string(30, 'z'), "[" + std::string(22, ' ') + "1]",
  };
  std::string bytes = "Titel\r\n";
  for (const std::string& line : loaded) bytes += line + "\r\n";
  dir_.Write("c/E.KLK", bytes);
  SheetRef sheet;
  SheetAlloc(sheet);
  ASSERT_EQ(SheetResult(), 0);
  SheetLoad(*sheet, "C:\\E.KLK");
  ASSERT_EQ(SheetResult(), 0);
  std::vector<SheetLine> lines;
  for (std::size_t i = 0; i < std::size(loaded); ++i) lines.push_back(SheetGetLine(*sheet, static_cast<int>(i) + 1));
  // Lines changed after loading, whose field is not where they record it.
  auto changed = [&](std::size_t from, std::string text, int column, int width) {
    SheetLine line = lines[from];
    line.text = std::move(text);
    line.fieldColumn = static_cast<std::uint8_t>(column);
    line.fieldWidth = static_cast<std::uint8_t>(width);
    lines.push_back(line);
  };
  changed(0, "Betrag [ 12,50]" + std::string(10, ' '), 8, 5);    // another width
  changed(0, "Betrag [ 12,50]" + std::string(10, ' '), 0, 0);    // a field it does not record
  changed(0, "Bet[rag [ 12,50]" + std::string(9, ' '), 9, 6);    // a "[" before the field
  changed(0, "Betrag [ 1],50]" + std::string(10, ' '), 8, 6);    // a "]" inside it
  changed(0, "Betrag [ 12,50]", 8, 6);                           // not 25 characters
  changed(1, "ohne Feld" + std::string(16, ' '), 3, 2);          // a field where there is none
  changed(0, std::string(23, 'x') + "[]", 24, 0);                // "]" at the 25th character
  changed(0, std::string(24, 'x') + "[", 25, 3);                 // "[" at the 25th, no "]"
  for (const SheetLine& line : lines) {
    // Put between two bytes that must stay.
    std::string row = "<" + std::string(25, '?') + ">";
    std::string text;
    QzpPutLine(line, row.data() + 1, text);
    EXPECT_EQ(row, "<" + LongWay(line) + ">") << line.text << " column " << int{line.fieldColumn} << " width "
                                              << int{line.fieldWidth};
    SheetResult();
  }
  std::string row(25, '?'), text;
  QzpPutLine(lines[0], row.data(), text);
  EXPECT_EQ(row, "Betrag  ______" + std::string(11, ' '));
  SheetFree(sheet);
}

}  // namespace
}  // namespace qz
