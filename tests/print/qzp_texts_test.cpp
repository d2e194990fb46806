// The start-up texts step in-process: every variable it fills, short
// files, empty names, memory shortage and a disk that fails part way.
#include "print/qzp_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/host/sys/heap.h"
#include "platform/host/sys/sys_io.h"
#include "print/dt_format.h"
#include "print/qzp.h"
#include "test_support.h"
#include "tex/mem_file.h"
#include "tex/tex.h"
#include "text_file.h"

namespace qz {
namespace {

using test::TextFile;

// Sets the shared date format and formats the day, so the name in use is read back through the
// formatter. Month does the same; each sets its own format first, so calls can alternate in any
// order.
std::string Weekday(std::int32_t day) {
  DtSetDateFormat("@DN");
  return DtFormatDate(day);
}
std::string Month(int month) {
  DtSetDateFormat("@MN");
  return DtFormatDate(DtDayNumber(1, static_cast<std::int16_t>(month), 2026));
}

// Makes one temporary folder both drive C: and the current directory, so a QZ.TEX written at its
// top is the one the step finds. The texts, names and heap size are global state, hence the new
// start before each test.
class QzpTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseHost({{"QZ_DRIVE_C", dir_.Path()}}, dir_.Path());
    platform::HeapReset(-1);
    MemFileInit();
    TexStart();
    DtInit();
    QzpInit();
  }
  void TearDown() override {
    // Some tests set a small heap size; undoing it here keeps it out of whatever runs next in this
    // process.
    platform::HeapReset(-1);
    TexStart();
  }
  // The built-in texts, as the driver starts with them.
  static std::array<std::string, kQzpMessageCount> BuiltIn() {
    // QzpInit puts the built-in texts back, and the array is returned by value, so the snapshot
    // stays as it was when the step later overwrites qzpMessages.
    QzpInit();
    return qzpMessages;
  }
  test::TempDir dir_;
};

// 4 January 2026 is a Sunday.
constexpr std::int16_t kSundayDay = 4;

TEST_F(QzpTextsTest, EveryTextComesFromItsLineOfQzTex) {
  std::map<int, std::string> lines;
  for (int k = 1; k <= 12; ++k) lines[390 + k] = "Meldung " + std::to_string(k);
  for (int k = 0; k < 7; ++k) lines[360 + k] = "Tag" + std::to_string(k + 1);
  for (int k = 0; k < 12; ++k) lines[367 + k] = "Monat" + std::to_string(k + 1);
  lines[18] = "ANDERS.PDF  /* Druckerdefinition";
  lines[19] = "C:\\KOPF\\SEITE.HDF";
  dir_.Write("QZ.TEX", TextFile(402, lines));
  const std::int32_t sunday = DtDayNumber(kSundayDay, 1, 2026);
  // A known size, set just before the step, gives the memory check below a number to compare with.
  platform::HeapReset(1'000'000);
  QzpReadStartupTexts();
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(qzpMessages[k - 1], "Meldung " + std::to_string(k));
  for (int k = 0; k < 7; ++k) EXPECT_EQ(Weekday(sunday + k), "Tag" + std::to_string(k + 1)) << "weekday " << k + 1;
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(Month(m), "Monat" + std::to_string(m)) << "month " << m;
  EXPECT_EQ(qzpDefinitionFile, "ANDERS.PDF");
  EXPECT_EQ(qzpHeaderFile, "C:\\KOPF\\SEITE.HDF");
  EXPECT_EQ(platform::HeapMemAvail(), 1'000'000) << "the library's memory is given back";
  std::int16_t n = 0;
  TexOpen("QZ.TEX", n);
  EXPECT_EQ(TexResult(), kTexNotInited) << "the library is released";
}

TEST_F(QzpTextsTest, WithoutQzTexTheBuiltInTextsStay) {
  const auto builtIn = BuiltIn();
  QzpReadStartupTexts();
  EXPECT_EQ(qzpMessages, builtIn);
  EXPECT_EQ(Month(5), "May");
  EXPECT_EQ(Weekday(DtDayNumber(kSundayDay, 1, 2026)), "Sonntag");
  EXPECT_EQ(qzpDefinitionFile, "QZ.PDF");
  EXPECT_EQ(qzpHeaderFile, "QZ.HDF");
}

TEST_F(QzpTextsTest, QzTexIsLookedForInTheCurrentDirectoryOnly) {
  dir_.Write("SUB/QZ.TEX", TextFile(402));
  dir_.MakeDir("OTHER");
  // QZ.TEX now exists in SUB, but the current directory is OTHER, so the step must change nothing;
  // the second run, from SUB, shows that the same file can be read.
  test::UseHost({{"QZ_DRIVE_C", dir_.Path()}}, dir_ / "OTHER");
  const auto builtIn = BuiltIn();
  QzpReadStartupTexts();
  EXPECT_EQ(qzpMessages, builtIn);
  test::UseHost({{"QZ_DRIVE_C", dir_.Path()}}, dir_ / "SUB");
  QzpReadStartupTexts();
  EXPECT_EQ(qzpMessages[0], "Text 391");
}

TEST_F(QzpTextsTest, HundredLineFileGivesItsFirstLinesAndLines18And19) {
  dir_.Write("QZ.TEX", TextFile(100));
  QzpReadStartupTexts();
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(qzpMessages[k - 1], "Text " + std::to_string(k)) << "message " << k;
  const std::int32_t sunday = DtDayNumber(kSundayDay, 1, 2026);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(Weekday(sunday + k), "Text " + std::to_string(13 + k)) << "weekday " << k + 1;
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(Month(m), "Text " + std::to_string(19 + m)) << "month " << m;
  EXPECT_EQ(qzpDefinitionFile, "Text 18");
  EXPECT_EQ(qzpHeaderFile, "Text 19");
}

TEST_F(QzpTextsTest, EmptyLinesGiveEmptyMessagesAndNames) {
  dir_.Write("QZ.TEX", TextFile(402, {{18, ""}, {19, "/* kein Seitenkopf"}, {391, ""}, {401, "\\* leer"}}));
  QzpReadStartupTexts();
  EXPECT_EQ(qzpMessages[0], "");
  EXPECT_EQ(qzpMessages[10], "");
  EXPECT_EQ(qzpMessages[1], "Text 392");
  EXPECT_EQ(qzpDefinitionFile, "");
  EXPECT_EQ(qzpHeaderFile, "");
}

TEST_F(QzpTextsTest, MemoryTooShortForTheLibraryKeepsTheBuiltInTexts) {
  dir_.Write("QZ.TEX", TextFile(402));
  platform::HeapReset(31450);
  const auto builtIn = BuiltIn();
  QzpReadStartupTexts();
  EXPECT_EQ(qzpMessages, builtIn);
  EXPECT_EQ(qzpDefinitionFile, "QZ.PDF");
  // The refused start must not hold on to memory.
  EXPECT_EQ(platform::HeapMemAvail(), 31450);
}

// Reads fail once the indexing pass has reached the end of the file (a read
// shorter than asked for: nothing is read past it), for
// every block before the one holding line 391 (block 6 of 32-byte lines).
bool gEndSeen = false;
ssize_t FailBeforeMessages(int fd, void* buf, std::size_t n) {
  // Seeking by 0 from the current position returns the offset without moving it, so the real read
  // below still starts where the caller expects.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (gEndSeen && at < 6 * 2048) {
    errno = EIO;
    return -1;
  }
  const ssize_t r = ::read(fd, buf, n);
  if (r >= 0 && static_cast<std::size_t>(r) < n) gEndSeen = true;
  return r;
}

TEST_F(QzpTextsTest, FailingReadKeepsThatTextAndEveryLaterOne) {
  std::map<int, std::string> lines;
  for (int n = 1; n <= 402; ++n) {
    std::string line = "Zeile " + std::to_string(n);
    line.resize(30, '.');
    lines[n] = line;
  }
  dir_.Write("QZ.TEX", TextFile(402, lines));
  // The flag is shared by both read replacements and outlives a test; left true, it would make the
  // indexing pass fail already.
  gEndSeen = false;
  platform::HeapReset(1'000'000);
  {
    platform::ScopedSys sys;
    sys->read = FailBeforeMessages;
    QzpReadStartupTexts();
  }
  ASSERT_TRUE(gEndSeen);
  EXPECT_EQ(qzpMessages[0], lines[391]) << "line 391 lies in the last block";
  EXPECT_EQ(qzpMessages[11], lines[402]);
  EXPECT_EQ(Month(5), "May") << "line 360 fails: the names stay";
  EXPECT_EQ(qzpDefinitionFile, "QZ.PDF");
  EXPECT_EQ(qzpHeaderFile, "QZ.HDF");
  // The library's memory must come back after a failed read too.
  EXPECT_EQ(platform::HeapMemAvail(), 1'000'000);
}

// Reads of the one block that starts with line 363 (the fourth weekday)
// fail once the file is indexed: the messages after it and the first three
// weekday names before it can be read.
constexpr off_t kFailingBlock = 6 * 2048;
ssize_t FailInWeekdays(int fd, void* buf, std::size_t n) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (gEndSeen && at >= kFailingBlock && at < kFailingBlock + 2048) {
    errno = EIO;
    return -1;
  }
  const ssize_t r = ::read(fd, buf, n);
  if (r >= 0 && static_cast<std::size_t>(r) < n) gEndSeen = true;
  return r;
}

TEST_F(QzpTextsTest, FailingReadInsideTheNamesKeepsTheNamesReadBeforeIt) {
  std::map<int, std::string> lines;
  // 734 + 2 bytes here, 358 lines of 32 (2 to 359) and 3 more of 32 (360 to 362) add up to 736 +
  // 11456 + 96 = 12288, the start of block 6.
  lines[1] = std::string(734, 'x');  // puts line 363 at the start of block 6
  for (int n = 2; n <= 402; ++n) {
    std::string line = n < 363 || n > 390 ? "Z" + std::to_string(n) : "Lang" + std::to_string(n);
    line.resize(n < 363 || n > 390 ? 30 : 72, '.');  // lines 363..390 overfill block 6
    lines[n] = line;
  }
  // Still 30 characters, so no offset moves, yet longer than the 10 a weekday name keeps.
  for (int k = 0; k < 3; ++k) lines[360 + k] = ("Tag" + std::to_string(k + 1)) + std::string(26, '.');
  dir_.Write("QZ.TEX", TextFile(402, lines));
  ASSERT_EQ(TextFile(362, lines).size(), static_cast<std::size_t>(kFailingBlock));
  const auto builtIn = BuiltIn();
  gEndSeen = false;
  {
    platform::ScopedSys sys;
    sys->read = FailInWeekdays;
    QzpReadStartupTexts();
  }
  ASSERT_TRUE(gEndSeen);
  EXPECT_EQ(qzpMessages[0], lines[391]);
  EXPECT_EQ(qzpMessages[11], lines[402]);
  const std::int32_t sunday = DtDayNumber(6, 1, 1991);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Weekday(sunday + k), lines[360 + k].substr(0, 10)) << "weekday " << k + 1 << ", cut to 10";
  EXPECT_EQ(Weekday(sunday + 3), "Mittwoch") << "the fourth name fails and keeps its built-in text";
  EXPECT_EQ(Weekday(sunday + 6), "Samstag");
  EXPECT_EQ(Month(5), "May");
  EXPECT_EQ(qzpDefinitionFile, "QZ.PDF");
}

}  // namespace
}  // namespace qz
