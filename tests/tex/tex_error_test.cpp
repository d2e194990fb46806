// The error table and the interactive error report.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/console/print_console.h"
#include "platform/host/frame/program.h"
#include "tex/tex_internal.h"
#include "tex_fixture.h"

namespace qz {
namespace {

using test::ReadAll;
using test::TexTest;

// Keys typed by the test; -1 once they are used up.
class ScriptKeys : public platform::KeySource {
 public:
  // Takes ownership of the whole script; what follows C or B in it stays unread and can be counted
  // through Left.
  explicit ScriptKeys(std::string keys) : keys_(std::move(keys)) {}
  bool KeyWaiting() override { return pos_ < keys_.size(); }
  // The cast keeps bytes from 128 up positive, so that -1 can only mean the end of the script.
  int ReadKey() override { return pos_ < keys_.size() ? static_cast<unsigned char>(keys_[pos_++]) : -1; }
  std::size_t Left() const { return keys_.size() - pos_; }

 private:
  std::string keys_;
  // Index of the next key, from 0 to keys_.size(); ReadKey alone moves it, so asking KeyWaiting
  // uses up nothing.
  std::size_t pos_ = 0;
};

TEST(TexErrorText, EveryCodeHasItsMessage) {
  struct Case {
    int code;
    const char* text;
  };
  // Besides the known codes, the table holds the gap at -11, the neighbours of known ranges (-16,
  // 1, 7, 160) and both ends of the 16-bit range. Codes 0 and -100 give an empty text, not the
  // unknown one.
  const Case cases[] = {
      {0, ""},
      {-100, ""},
      {-1, "No free file number"},
      {-2, "Identical filenames"},
      {-3, "File already exists"},
      {-4, "Not ASCII-format or line too long"},
      {-5, "Not coded or invalid key"},
      {-6, "Not packed or invalid ident"},
      {-7, "File not inited"},
      {-8, "File too large"},
      {-9, "Invalid file number"},
      {-10, "Heap overflow"},
      {-12, "Unit TEX is not inited"},
      {-13, "Unit TEX is already inited"},
      {-14, "File is already translated"},
      {-15, "Invalid text number"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many files open"},
      {5, "File access denied"},
      {6, "Invalid file handle"},
      {12, "Invalid access code"},
      {15, "Invalid drive number"},
      {100, "Disk read error"},
      {101, "Disk write error (full!)"},
      {102, "File is not assigned"},
      {103, "File not open"},
      {104, "File is not open for input"},
      {105, "File is not open for output"},
      {150, "Disk is write protected"},
      {152, "Drive not ready"},
      {154, "CRC error in data (disk read)"},
      {158, "Sector not found"},
      {-11, "Unknown error message code"},
      {7, "Unknown error message code"},
      {1, "Unknown error message code"},
      {160, "Unknown error message code"},
      {-16, "Unknown error message code"},
      {32767, "Unknown error message code"},
      {-32768, "Unknown error message code"},
  };
  for (const Case& c : cases) EXPECT_EQ(TexErrorText(c.code), c.text) << "code " << c.code;
}

class TexReportTest : public TexTest {
 protected:
  void TearDown() override {
    platform::ConSetKeySource(nullptr);
    TexTest::TearDown();
  }
  // Runs the report for `code` with `keys` typed; what it wrote.
  std::string Report(std::int16_t code, const std::string& keys) {
    auto source = std::make_unique<ScriptKeys>(keys);
    // The plain pointer has to be taken before the move empties source. The console owns the keys
    // from then on, so the pointer is good only while this source stays set.
    keysSeen = source.get();
    platform::ConSetKeySource(std::move(source));
    // The code is planted straight in the library's state, so any code can be reported without
    // making an operation fail.
    tex_detail::Tex().errorCode = code;
    ::testing::internal::CaptureStdout();
    TexErrorReport();
    // Text still in the stdio buffer has to reach the capture before it is read back.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  ScriptKeys* keysSeen = nullptr;
};

TEST_F(TexReportTest, ReportLineShowsTheCodeRightAlignedInThreeColumns) {
  struct Case {
    std::int16_t code;
    const char* line;
  };
  // The code is padded to three columns: -8 becomes " -8" and 2 becomes "  2", while -15 and 100
  // fill the field. -100 needs four and widens the line instead of being cut.
  for (const Case& c : {Case{-8, "ERROR -8 in TEX: File too large"}, Case{2, "ERROR  2 in TEX: File not found"},
                        Case{-15, "ERROR-15 in TEX: Invalid text number"}, Case{-100, "ERROR-100 in TEX: "},
                        Case{100, "ERROR100 in TEX: Disk read error"}}) {
    EXPECT_EQ(Report(c.code, "c"), std::string("\n\a") + c.line + "\nC)ontinue or B)reak? \n") << c.code;
    EXPECT_EQ(TexResult(), 0) << "the report clears the code";
  }
}

TEST_F(TexReportTest, ReportWaitsForCOrBAndIgnoresOtherKeys) {
  // Five keys (x, j, n, Y, Enter) are passed over and C, the sixth, ends the wait; of seven keys
  // only "!" is left. The output shows one prompt and no echo of the keys.
  EXPECT_EQ(Report(-7, "xjnY\rC!"), "\n\aERROR -7 in TEX: File not inited\nC)ontinue or B)reak? \n");
  EXPECT_EQ(keysSeen->Left(), 1u) << "keys after C are not read";
}

TEST_F(TexReportTest, ContinueReturnsIntoTheFailingOperation) {
  // SetUp switched the report off; starting the library again without TexReportOff lets the
  // failing open below report.
  TexStart();
  TexInit();
  ::testing::internal::CaptureStdout();
  platform::ConSetKeySource(std::make_unique<ScriptKeys>("C"));
  // A start value other than 0 proves that the failed open itself sets the number to 0.
  std::int16_t n = 4;
  TexOpen("NONE.TEX", n);
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR  2 in TEX: File not found"), std::string::npos) << out;
  EXPECT_EQ(n, 0);
  EXPECT_EQ(TexResult(), 0);
  // Number 1 shows that the failed open kept no file number occupied.
  EXPECT_EQ(Open("A.TEX", "a\r\n"), 1) << "the library goes on";
}

// What the death tests' children say on the way out: the emulated memory
// still free after the report's Break.
void SayFreeMemoryAtExit() {
  // Written to stderr because a death test matches its pattern against the child's stderr.
  platform::AtProgramExit([] { std::fprintf(stderr, "free=%lld\n", static_cast<long long>(platform::HeapMemAvail())); });
}

TEST_F(TexReportTest, BreakReleasesTheLibraryAndEndsTheProgram) {
  // An ignored key before B, the lower-case letter, and an ended input, where ReadKey gives -1 and
  // the report breaks as well.
  for (const char* keys : {"xB", "b", ""}) {
    // The statement runs in a child process, so its heap size and its exit leave the test itself
    // alone. A.TEX holds one text, so selecting text 9 fails and brings up the report;
    // "free=500000" equals the size given to HeapReset, so all memory was given back before the
    // exit handler ran.
    EXPECT_EXIT(
        {
          platform::HeapReset(500000);
          TexStart();
          TexInit();
          Open("A.TEX", "a\r\n");
          platform::ConSetKeySource(std::make_unique<ScriptKeys>(keys));
          SayFreeMemoryAtExit();
          TexSelectText(9);
        },
        ::testing::ExitedWithCode(0), "free=500000")
        << "keys '" << keys << "' (none: the input has ended)";
  }
}

}  // namespace
}  // namespace qz
