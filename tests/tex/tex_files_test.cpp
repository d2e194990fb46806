// The library's frame: start-up and release, the file slots, the pending
// error code and its gate.
#include <gtest/gtest.h>

#include <algorithm>

#include "tex/tex_internal.h"
#include "tex_fixture.h"

namespace qz {
namespace {

using test::ReadAll;
using test::TexTest;

// Globals, because the hook is a plain function without an argument through which a test could
// pass its own state.
int gHookCalls = 0;
std::int16_t gHookSaw = 0;
// Looks at the pending code directly; fetching it with TexResult would clear it for the caller.
void CountingHook() {
  ++gHookCalls;
  gHookSaw = tex_detail::Tex().errorCode;
}

// The fixture has already initialised the library, so this call is the second one. Its error must
// leave the first initialisation usable, as the open below shows.
TEST_F(TexTest, InitTwiceFailsAndKeepsTheFirstInitialisation) {
  TexInit();
  EXPECT_EQ(TexResult(), kTexAlreadyInited);
  EXPECT_EQ(Open("A.TEX", "A\r\n"), 1);
  EXPECT_EQ(TexResult(), 0);
  EXPECT_EQ(ReadAll(), std::vector<std::string>{"A"});
}

TEST_F(TexTest, InitNeedsMoreThanTheIndexAndThenMoreThanTheSlotTable) {
  struct Case {
    std::int64_t heap;
    int code;
  };
  // The library takes 31450 bytes, yet exactly 31450 free is refused: one byte more must be
  // available, and that byte is what remains after success.
  for (const Case& c : {Case{0, -10}, Case{30000, -10}, Case{30001, -10}, Case{31450, -10}, Case{31451, 0}}) {
    // Starts again from the uninitialised state, as otherwise TexInit would fail with
    // kTexAlreadyInited. This also turns the report back on, hence TexReportOff before the failing
    // calls.
    TexStart();
    platform::HeapReset(c.heap);
    TexReportOff();
    TexInit();
    EXPECT_EQ(TexResult(), c.code) << "heap " << c.heap;
    if (c.code != 0) {
      EXPECT_EQ(platform::HeapMemAvail(), c.heap) << "nothing stays allocated, heap " << c.heap;
      std::int16_t n = 0;
      TexOpen("A.TEX", n);
      EXPECT_EQ(TexResult(), kTexNotInited) << "heap " << c.heap;
    } else {
      EXPECT_EQ(platform::HeapMemAvail(), 1) << "index and table take 31450 bytes";
      TexDone();
      EXPECT_EQ(platform::HeapMemAvail(), c.heap);
    }
  }
}

TEST_F(TexTest, OpenTakesTheLowestFreeSlotAndRefusesAnEleventhFile) {
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(Open("F" + std::to_string(i) + ".TEX", "x\r\n"), i);
    EXPECT_EQ(TexCurrentFile(), i);
  }
  EXPECT_EQ(TexResult(), 0);
  std::int16_t n = 77;
  TexOpen("F1.TEX", n);
  EXPECT_EQ(TexResult(), kTexNoFreeFile);
  // Frees a slot in the middle; the next open must fill that gap while the other nine files stay
  // open.
  TexClose(4);
  EXPECT_EQ(Open("G.TEX", "g\r\n"), 4);
  EXPECT_EQ(TexResult(), 0);
}

TEST_F(TexTest, MissingFileGivesNumberZeroAndItsCodeAndLeavesTheSlotFree) {
  std::int16_t n = 5;
  TexOpen("NONE.TEX", n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(TexResult(), platform::kFileNotFound);
  // A missing folder is told apart from a missing file. Neither failure uses up a slot, so the
  // open that follows still gets number 1.
  TexOpen("NODIR\\A.TEX", n);
  EXPECT_EQ(TexResult(), platform::kPathNotFound);
  EXPECT_EQ(Open("A.TEX", "a\r\n"), 1);
}

TEST_F(TexTest, DirectoryIsPutInFrontOfTheNameWithOneBackslash) {
  // Both files bear the same name, so the text that is read tells which of them was opened.
  dir.Write("DATA/QZ.TEX", "in data\r\n");
  dir.Write("QZ.TEX", "in root\r\n");
  for (const char* d : {"C:\\DATA", "C:\\DATA\\"}) {
    TexSetDirectory(d);
    std::int16_t n = 0;
    TexOpen("QZ.TEX", n);
    ASSERT_EQ(TexResult(), 0) << d;
    EXPECT_EQ(ReadAll(), std::vector<std::string>{"in data"}) << d;
    TexClose(n);
  }
  // An empty directory must add nothing, not even a backslash, so the name is looked up in the
  // current folder again.
  TexSetDirectory("");
  std::int16_t n = 0;
  TexOpen("QZ.TEX", n);
  EXPECT_EQ(ReadAll(), std::vector<std::string>{"in root"});
}

TEST_F(TexTest, CloseChecksItsFileNumber) {
  TexClose(0);
  EXPECT_EQ(TexResult(), 0) << "no open files: nothing to do";
  // 3 is a possible slot that holds no file, while 11 and -1 lie outside the slot numbers and get
  // a different code.
  TexClose(3);
  EXPECT_EQ(TexResult(), kTexFileNotInited);
  TexClose(11);
  EXPECT_EQ(TexResult(), kTexInvalidFileNumber);
  TexClose(-1);
  EXPECT_EQ(TexResult(), kTexInvalidFileNumber);
  Open("A.TEX", "a\r\n");
  Open("B.TEX", "b\r\n");
  // Number 0 stands for all open files. Afterwards the index is back at its empty state, in which
  // fill is 1 rather than 0.
  TexClose(0);
  EXPECT_EQ(TexResult(), 0);
  TexSelectFile(1);
  TexTextCount();
  EXPECT_EQ(TexResult(), kTexFileNotInited) << "both are closed";
  EXPECT_EQ(tex_detail::Tex().fill, 1);
}

TEST_F(TexTest, EveryOperationNeedsTheInitialisedLibrary) {
  TexDone();
  EXPECT_EQ(TexResult(), 0);
  struct Case {
    const char* what;
    void (*run)();
  };
  const Case cases[] = {
      {"open", [] { std::int16_t n = 0; TexOpen("A.TEX", n); }},
      {"close", [] { TexClose(1); }},
      {"done", [] { TexDone(); }},
      {"select", [] { TexSelectText(1); }},
      {"read", [] { std::string s; TexReadLine(s); }},
      {"count", [] { EXPECT_EQ(TexTextCount(), 0); }},
  };
  for (const Case& c : cases) {
    // Each operation runs on its own and its code is fetched at once, so no case can pass on the
    // code of the one before.
    c.run();
    EXPECT_EQ(TexResult(), kTexNotInited) << c.what;
  }
}

TEST_F(TexTest, ReadingNeedsACurrentOpenFile) {
  std::string line = "keep";
  TexReadLine(line);
  EXPECT_EQ(TexResult(), kTexFileNotInited) << "no current file";
  EXPECT_EQ(TexTextCount(), 0);
  EXPECT_EQ(TexResult(), kTexFileNotInited);
  // With no current file, selecting a text gives kTexNotInited, while reading and counting give
  // kTexFileNotInited. Once a slot is current but closed, selecting gives the file code as well.
  TexSelectText(1);
  EXPECT_EQ(TexResult(), kTexNotInited) << "selecting without a current file";
  Open("A.TEX", "a\r\n");
  TexClose(1);
  TexSelectText(1);
  EXPECT_EQ(TexResult(), kTexFileNotInited) << "the current slot is free";
  TexReadLine(line);
  EXPECT_EQ(TexResult(), kTexFileNotInited);
  EXPECT_EQ(line, "keep");
  // A refused number leaves the current file as it was. Slot 1 is still current here although its
  // file is closed.
  TexSelectFile(11);
  EXPECT_EQ(TexResult(), kTexInvalidFileNumber);
  EXPECT_EQ(TexCurrentFile(), 1);
}

TEST_F(TexTest, PendingIoErrorBlocksTheGatedOperationsUntilFetched) {
  Open("A.TEX", "a\r\nb\r\n");
  dir.Write("B.TEX", "b\r\n");
  std::int16_t n = 9;
  TexOpen("NONE.TEX", n);  // pending 2
  ASSERT_EQ(n, 0);
  TexSelectFile(1);

  // The gated calls are checked by what they leave alone: n keeps its 9 and line keeps its text.
  n = 9;
  TexOpen("B.TEX", n);
  EXPECT_EQ(n, 9) << "open did nothing";
  TexClose(1);
  std::string line = "keep";
  TexReadLine(line);
  EXPECT_EQ(line, "keep");
  EXPECT_EQ(TexTextCount(), 0);
  // The library is already initialised, so if this call ran it would replace the pending 2 with
  // kTexAlreadyInited.
  TexInit();
  TexSelectText(2);  // not gated

  // Fetching the code clears it and opens the gate; from here on the same calls work again.
  EXPECT_EQ(TexResult(), platform::kFileNotFound) << "the first code is still pending";
  EXPECT_EQ(TexTextCount(), 2) << "file 1 was not closed";
  TexReadLine(line);
  EXPECT_EQ(line, "b") << "the selection was made";
  TexOpen("B.TEX", n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(TexResult(), 0);
}

// Negative codes do not close the gate: after the failed selection the count still answers 1. With
// nothing blocking, the next error replaces the unfetched one, and a second fetch finds 0.
TEST_F(TexTest, LibraryErrorsDoNotBlockAndALaterErrorOverwrites) {
  Open("A.TEX", "a\r\n");
  TexSelectText(5);
  // Read from the state itself, since TexResult would clear the code and leave nothing pending for
  // the next call.
  EXPECT_EQ(tex_detail::Tex().errorCode, kTexInvalidTextNumber);
  EXPECT_EQ(TexTextCount(), 1);
  TexClose(12);
  EXPECT_EQ(TexResult(), kTexInvalidFileNumber);
  EXPECT_EQ(TexResult(), 0);
}

TEST_F(TexTest, WithTheReportOnTheHookRunsAtTheMomentOfTheError) {
  // The restart switches the report on and leaves no file current, so selecting a text is a simple
  // way to raise an error.
  TexStart();
  TexInit();
  gHookCalls = 0;
  TexSetErrorHook(CountingHook);
  TexSelectText(1);
  EXPECT_EQ(gHookCalls, 1);
  EXPECT_EQ(gHookSaw, kTexNotInited);
  TexReportOff();
  TexSelectText(1);
  EXPECT_EQ(gHookCalls, 1) << "the report is off";
  EXPECT_EQ(TexResult(), kTexNotInited);
}

TEST_F(TexTest, InMemoryLoadReadsTheSameTextsAndIsForTheNextOpenOnly) {
  const std::string bytes = test::NumberedLines(2000, 40);
  // The mode holds for one open: file 1 gets an image and its disk file is closed, while file 2,
  // opened without setting it again, is read from disk.
  TexSetLoadMode(kTexInMemory);
  ASSERT_EQ(Open("A.TEX", bytes), 1);
  EXPECT_EQ(tex_detail::Slot(1).loadMode, kTexInMemory);
  EXPECT_TRUE(tex_detail::Slot(1).image);
  EXPECT_FALSE(tex_detail::Slot(1).file.IsOpen()) << "the file is closed again";
  ASSERT_EQ(Open("B.TEX", bytes), 2);
  EXPECT_EQ(tex_detail::Slot(2).loadMode, kTexFromDisk);
  EXPECT_EQ(TexResult(), 0);
  const std::vector<std::string> want = test::NumberedTexts(2000, 40);
  // File 2 was opened last and is current, so this reads from disk; after the selection the same
  // texts must come from the image.
  EXPECT_EQ(ReadAll(), want);
  TexSelectFile(1);
  EXPECT_EQ(ReadAll(), want);
}

TEST_F(TexTest, InMemoryLoadFallsBackToTheDiskQuietly) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t heap;
  };
  // The second heap leaves 5001 bytes once the library has taken its 31450, too few for the image
  // but enough to go on from disk. The refusal must not show in TexResult.
  const Case cases[] = {
      {"too large for an image", test::NumberedLines(1000, 700), -1},
      {"no memory for the image", test::NumberedLines(300, 40), 31451 + 5000},
      {"empty file", "", -1},
  };
  for (const Case& c : cases) {
    TexStart();
    platform::HeapReset(c.heap);
    TexReportOff();
    TexInit();
    TexSetLoadMode(kTexInMemory);
    const std::int16_t n = Open("A.TEX", c.bytes);
    EXPECT_EQ(TexResult(), 0) << c.what;
    EXPECT_EQ(tex_detail::Slot(n).loadMode, kTexFromDisk) << c.what;
    EXPECT_FALSE(tex_detail::Slot(n).image) << c.what;
    EXPECT_EQ(TexTextCount(), static_cast<int>(std::count(c.bytes.begin(), c.bytes.end(), '\n'))) << c.what;
  }
}

TEST_F(TexTest, DoneReleasesEveryFileAndAllMemory) {
  platform::HeapReset(2'000'000);
  TexStart();
  TexReportOff();
  TexInit();
  TexSetLoadMode(kTexInMemory);
  Open("A.TEX", test::NumberedLines(3000, 100));
  Open("B.TEX", test::NumberedLines(30, 10));
  // Makes sure the images really sit in the emulated heap: less than 1668550 bytes may be left.
  // Without this the final check would prove little.
  ASSERT_LT(platform::HeapMemAvail(), 2'000'000 - 31450 - 300000);
  TexDone();
  EXPECT_EQ(TexResult(), 0);
  EXPECT_EQ(platform::HeapMemAvail(), 2'000'000);
  EXPECT_FALSE(tex_detail::Slot(2).file.IsOpen());
  TexDone();
  EXPECT_EQ(TexResult(), kTexNotInited) << "done twice";
}

TEST_F(TexTest, DoneReleasesEvenWhileAnIoErrorIsPending) {
  platform::HeapReset(100'000);
  TexStart();
  TexReportOff();
  TexInit();
  Open("A.TEX", "a\r\n");
  std::int16_t n = 0;
  TexOpen("NONE.TEX", n);
  // TexDone passes the gate: it releases memory and files although code 2 is pending, and keeps
  // that code for its caller.
  TexDone();
  EXPECT_EQ(platform::HeapMemAvail(), 100'000);
  EXPECT_FALSE(tex_detail::Slot(1).file.IsOpen());
  TexInit();
  EXPECT_EQ(TexResult(), platform::kFileNotFound) << "the code waits for its caller; init was gated";
  // Succeeds only because the gated call before it did nothing; otherwise this one would report
  // kTexAlreadyInited.
  TexInit();
  EXPECT_EQ(TexResult(), 0);
}

TEST_F(TexTest, ReadErrorWhileIndexingFailsTheOpenAndLeavesTheIndexAsItWas) {
  ASSERT_EQ(Open("A.TEX", "a1\r\na2\r\n"), 1);
  // Remembers how far the index is filled, to show that entries of a file that fails midway are
  // taken back.
  const std::uint16_t fill = tex_detail::Tex().fill;
  dir.Write("B.TEX", test::NumberedLines(50, 60));
  std::int16_t n = 0;
  {
    // Reads fail only inside this block. The real calls must be back before file 1 is read and
    // B.TEX is opened again.
    platform::ScopedSys sys;
    test::FailReads();
    TexOpen("B.TEX", n);
  }
  EXPECT_EQ(TexResult(), platform::kReadError);
  // Unlike a missing file, which gives 0, a failure during indexing leaves the slot's number in n,
  // even though the slot is free again and the next open reuses it.
  EXPECT_EQ(n, 2) << "the chosen slot's number";
  EXPECT_EQ(tex_detail::Tex().fill, fill);
  EXPECT_EQ(tex_detail::Slot(2).open, 0);
  EXPECT_FALSE(tex_detail::Slot(2).file.IsOpen()) << "a free slot holds no file";
  TexSelectFile(1);
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(Open("B.TEX", test::NumberedLines(50, 60)), 2);
  EXPECT_EQ(TexTextCount(), 50);
}

}  // namespace
}  // namespace qz
