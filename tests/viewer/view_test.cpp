// The viewer's screen on the memory console: the layout with its four
// attributes, the page after each key, lines cut and prepared, and a
// failing read while scrolling.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/str.h"
#include "media_files.h"
#include "platform/console/console.h"
#include "platform/console/memory_device.h"
#include "platform/host/sys/heap.h"
#include "platform/host/frame/program.h"
#include "platform/host/sys/sys_io.h"
#include "screen/video.h"
#include "screen_harness.h"
#include "sys_faults.h"
#include "test_support.h"
#include "tex/tex.h"
#include "viewer/view.h"

namespace qz {
namespace {

using platform::MemoryDevice;

// "Zeile 1" .. "Zeile n", CR LF.
std::string Numbered(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "Zeile " + std::to_string(i) + "\r\n";
  return out;
}

// A row of attributes: pieces of (count, attribute), 80 cells in all.
std::string AttrRow(const std::vector<std::pair<int, const char*>>& pieces) {
  std::string row;
  for (const auto& [count, attr] : pieces)
    for (int i = 0; i < count; ++i) row += attr;
  return row;
}

class ViewScreen : public ::testing::Test {
 protected:
  // Starts the units on a memory console and opens `bytes` as the file
  // shown, then draws the layout and the first page.
  void Show(const std::string& bytes, const platform::ConsoleStart& start = {}) {
    dir.Write("TEXT.TXT", bytes);
    ShowFrom({{"QZ_DRIVE_C", dir.Path()}}, "TEXT.TXT", start);
  }
  // The same for file `name` on the drives of `env`.
  void ShowFrom(const test::Env& env, const char* name, const platform::ConsoleStart& start = {}) {
    test::UseHost(env, dir.Path());
    platform::HeapReset(-1);
    dev = &platform::UseMemoryConsole(start);
    ViewStartUnits();
    ViewInit();
    ViewChooseAttributes();
    TexReportOff();
    TexInit();
    viewTexInited = true;
    std::int16_t n = 0;
    TexOpen(name, n);
    ASSERT_EQ(TexResult(), 0);
    viewCount = static_cast<std::int16_t>(TexTextCount());
    ViewDrawLayout();
    ViewDrawPage();
    platform::Con().TakeScrolls();
  }
  void TearDown() override { TexStart(); }

  // The text rows 2..23 showing lines first..last of Numbered (blank
  // below the last), the title above and the status row below.
  std::vector<std::string> Page(int first, int last) {
    std::vector<std::string> rows = {Banner()};
    for (int i = first; i <= last; ++i) rows.push_back("Zeile " + std::to_string(i));
    rows.resize(23);
    rows.push_back(kStatus);
    return rows;
  }
  static std::string Banner() {
    const std::string b = ViewBanner();
    return std::string((80 - b.size()) / 2, ' ') + b;
  }
  static constexpr const char* kStatus =
      "   \u2191/\u2193-Scrollen     PgUp/PgDn-Bl\u00e4ttern     Home/End-Springen     Esc/<\u2500\u2518-Ende";

  test::TempDir dir;
  MemoryDevice* dev = nullptr;
  platform::ScopedSys sys_;  // last: the real calls are back before the rest goes
};

TEST_F(ViewScreen, LayoutInColourAndMonochrome) {
  struct Case {
    const char* name;
    platform::ConsoleStart start;
    const char *title, *status, *text, *key;
  };
  const Case cases[] = {
      {"colour", {3, platform::kAdapterVga}, "70", "71", "30", "75"},
      {"monochrome", {7, platform::kAdapterHercules}, "70", "0F", "07", "70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(Numbered(3), c.start);
    EXPECT_EQ(test::ScreenDiff(*dev, {Banner(), "Zeile 1", "Zeile 2", "Zeile 3", "", "", "", "", "", "", "", "", "",
                                      "", "", "", "", "", "", "", "", "", "", kStatus}),
              "");
    // Status row: three blanks, then key names and descriptions in turn
    // (14 columns each with their trailing blanks, "-Ende" 5), blanks to
    // the end of the row.
    const std::string status = AttrRow({{3, c.status}, {3, c.key}, {14, c.status}, {9, c.key}, {14, c.status},
                                        {8, c.key}, {14, c.status}, {7, c.key}, {8, c.status}});
    std::vector<std::string> attrs = {AttrRow({{80, c.title}})};
    for (int r = 2; r <= 23; ++r) attrs.push_back(AttrRow({{80, c.text}}));
    attrs.push_back(status);
    attrs.push_back(AttrRow({{80, "07"}}));  // row 25 is not used
    EXPECT_EQ(test::AttrDiff(*dev, attrs), "");
  }
}

// Each step: a key and the lines the page shows after it.
struct Step {
  const char* key;
  std::int16_t kind;
  std::uint8_t code;
  int first, last;
  ViewNext next;
};
constexpr Step Ext(const char* key, std::uint8_t code, int first, int last, ViewNext next) {
  return {key, 2, code, first, last, next};
}
constexpr std::uint8_t kUp = 72, kDown = 80, kPgUp = 73, kPgDn = 81, kHome = 71, kEnd = 79;

TEST_F(ViewScreen, PageAfterEachKey) {
  using enum ViewNext;
  struct Case {
    int lines;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {5,
       {Ext("Down", kDown, 1, 5, kKeys), Ext("PgDn", kPgDn, 1, 5, kKeys), Ext("End", kEnd, 1, 5, kKeys),
        Ext("Up", kUp, 1, 5, kKeys), Ext("PgUp", kPgUp, 1, 5, kKeys), Ext("Home", kHome, 1, 5, kKeys)}},
      {22, {Ext("Down", kDown, 1, 22, kKeys), Ext("End", kEnd, 1, 22, kKeys), Ext("PgDn", kPgDn, 1, 22, kKeys)}},
      {30,
       {Ext("PgDn", kPgDn, 9, 30, kRedraw), Ext("PgDn", kPgDn, 9, 30, kKeys), Ext("PgUp", kPgUp, 1, 22, kRedraw),
        Ext("End", kEnd, 9, 30, kRedraw), Ext("Home", kHome, 1, 22, kRedraw), Ext("Home", kHome, 1, 22, kKeys)}},
      {40,
       {Ext("Down", kDown, 2, 23, kKeys), Ext("Up", kUp, 1, 22, kKeys), Ext("Up", kUp, 1, 22, kKeys),
        Ext("PgDn", kPgDn, 19, 40, kRedraw), Ext("PgDn", kPgDn, 19, 40, kKeys), Ext("PgUp", kPgUp, 1, 22, kRedraw)}},
      {50,
       {Ext("PgDn", kPgDn, 23, 44, kRedraw), Ext("PgDn", kPgDn, 29, 50, kRedraw), Ext("PgUp", kPgUp, 7, 28, kRedraw),
        Ext("PgUp", kPgUp, 1, 22, kRedraw), Ext("End", kEnd, 29, 50, kRedraw), Ext("End", kEnd, 29, 50, kKeys),
        Ext("Down", kDown, 29, 50, kKeys), Ext("Up", kUp, 28, 49, kKeys), Ext("Home", kHome, 1, 22, kRedraw)}},
  };
  for (const Case& c : cases) {
    Show(Numbered(c.lines));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(std::to_string(c.lines) + " lines, step " + std::to_string(i + 1) + ": " + s.key);
      const ViewNext next = ViewKey(s.kind, s.code);
      EXPECT_EQ(next, s.next);
      if (next == kRedraw) ViewDrawPage();
      // The page's lines as the page shows them; a page without redraw
      // (the row keys) must look the same.
      const int last = s.first + 21 < c.lines ? s.first + 21 : c.lines;
      ASSERT_EQ(s.last, last);
      EXPECT_EQ(test::ScreenDiff(*dev, Page(s.first, s.last)), "");
      EXPECT_EQ(viewTop, s.first);
      EXPECT_EQ(viewBottom, s.last);
    }
  }
}

TEST_F(ViewScreen, RowKeysMoveTheTextWindowByOneRowWithoutRedrawing) {
  Show(Numbered(40));
  for (int i = 0; i < 9; ++i) ASSERT_EQ(ViewKey(2, kDown), ViewNext::kKeys);
  EXPECT_EQ(test::ScreenDiff(*dev, Page(10, 31)), "");
  // Nine scrolls of the text rows (screen rows 2..23) up by one.
  const auto downs = platform::Con().TakeScrolls();
  ASSERT_EQ(downs.size(), 9u);
  EXPECT_EQ(downs[0].top, 1);
  EXPECT_EQ(downs[0].bottom, 22);
  EXPECT_EQ(downs[0].lines, 1);

  ASSERT_EQ(ViewKey(2, kUp), ViewNext::kKeys);
  EXPECT_EQ(test::ScreenDiff(*dev, Page(9, 30)), "");
  const auto ups = platform::Con().TakeScrolls();
  ASSERT_EQ(ups.size(), 1u);  // one row inserted at the top
  EXPECT_EQ(ups[0].top, 1);
  EXPECT_EQ(ups[0].bottom, 22);
  EXPECT_EQ(ups[0].lines, -1);
  // The status row and the title stay where they were, and the rows
  // moved in are in the text attribute to column 80.
  EXPECT_EQ(dev->Row(24), kStatus);
  EXPECT_EQ(dev->Row(1), Banner());
  std::vector<std::string> attrs = {AttrRow({{80, "70"}})};
  for (int r = 2; r <= 23; ++r) attrs.push_back(AttrRow({{80, "30"}}));
  attrs.push_back(AttrRow({{3, "71"}, {3, "75"}, {14, "71"}}));
  EXPECT_EQ(test::AttrDiff(*dev, attrs), "");
}

TEST_F(ViewScreen, EnterAndEscEndOtherKeysAreIgnored) {
  Show(Numbered(40));
  EXPECT_EQ(ViewKey(1, 13), ViewNext::kDone);
  EXPECT_EQ(ViewKey(1, 27), ViewNext::kDone);
  for (const auto& [kind, code] : std::vector<std::pair<std::int16_t, std::uint8_t>>{
           {1, 'a'}, {1, ' '}, {2, 75}, {2, 77}, {2, 59}, {3, 13}, {3, 27}, {2, 28}, {2, 1}}) {
    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(code));
    EXPECT_EQ(ViewKey(kind, code), ViewNext::kKeys);
    EXPECT_EQ(test::ScreenDiff(*dev, Page(1, 22)), "");
  }
}

TEST_F(ViewScreen, LinesAreCutTabsExpandedCommentTailsRemoved) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
  Show(hundred + "\r\n" + "a\tb\t\tc\r\n" + "Text   /* Kommentar\r\n" + "Name \\* Bemerkung\r\n" +
       "\tEinzug\r\n" + "Gr\x81\xE1" "e \x84\x94\x81\r\n");
  EXPECT_EQ(test::ScreenDiff(*dev, {Banner(), hundred.substr(0, 79), "a       b               c", "Text", "Name",
                                    "        Einzug", "Grüße äöü", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                    "", "", "", kStatus}),
            "");
  // Column 80 of a text row is never written: it keeps the window's blank.
  EXPECT_EQ(platform::Con().CharAt(80, 2), ' ');
  EXPECT_EQ(platform::Con().AttrAt(80, 2), 0x30);
}

// A file's control bytes are characters of its lines: each in its cell as
// the PC's glyph, none moving the cursor or ringing the bell, on the page
// and on the rows scrolled in.
TEST_F(ViewScreen, ControlBytesOfTheFileShowAsGlyphs) {
  const std::string odd = "A\rB\aC\bD\x1B[2JE\x7F";
  const std::string shown = "A\u266AB\u2022C\u25D8D\u2190[2JE\u2302";
  std::string text = odd + "\r\n" + Numbered(30);
  Show(text);
  std::vector<std::string> rows = {Banner(), shown};
  for (int i = 1; i <= 21; ++i) rows.push_back("Zeile " + std::to_string(i));
  rows.push_back(kStatus);
  EXPECT_EQ(test::ScreenDiff(*dev, rows), "");
  EXPECT_EQ(platform::Con().TakeBells(), 0);
  ASSERT_EQ(ViewKey(2, 80), ViewNext::kKeys);  // Down: the odd line goes, Zeile 22 comes
  ASSERT_EQ(ViewKey(2, 72), ViewNext::kKeys);  // Up: it comes back, written into row 2
  EXPECT_EQ(test::ScreenDiff(*dev, rows), "");
  EXPECT_EQ(platform::Con().TakeBells(), 0);
}

TEST(ViewNames, ProgramAndBinaryNamesAreRefusedAnywhereInTheName) {
  StrInit();
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"readme.exe", true},  {"A.COM.TXT", true},   {"x.obj", true},          {"FONT.FNT", true},
      {"prog.ovl", true},    {"code.cod", true},    {"daten.bin", true},      {"C:\\DOS\\X.Exe", true},
      {"ZEIGTEXT.TEX", false}, {"COMMAND", false},  {"EXE", false},           {"bin\\liesmich.txt", false},
      {"A.CO", false},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewRefusedName(c.name), c.refused) << c.name;
}

TEST(ViewNames, ErrorTexts) {
  struct Case {
    std::int16_t code;
    const char* text;
  };
  const Case cases[] = {
      {-4, "Datei kann nicht gelesen werden!"}, {-10, "Zuwenig Speicher!"},
      {2, "Datei nicht gefunden!"},             {3, "Pfad nicht gefunden!"},
      {5, "Datei darf nicht gelesen werden!"},  {152, "Laufwerk nicht bereit!"},
      {-15, "Invalid text number"},             {-8, "File too large"},
      {15, "Invalid drive number"},             {100, "Disk read error"},
      {-11, "Unknown error message code"},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewErrorText(c.code), c.text) << c.code;
}

// A read that fails while scrolling ends the viewer with the library's
// text, instead of leaving a stale line in the row. The end is a real
// program end, so it runs in a child; the screen's first rows are
// written to standard error as the program ends.
TEST_F(ViewScreen, ReadErrorWhileScrollingEndsWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Zeile " + std::to_string(i) + " .........................\r\n";
  EXPECT_EXIT(
      {
        Show(text);
        platform::AtProgramExit([this] {
          std::fprintf(stderr, "[%s|%s]\n", dev->Row(1).c_str(), dev->Row(2).c_str());
        });
        sys_->read = [](int, void*, std::size_t) -> ssize_t {
          errno = EIO;
          return -1;
        };
        for (int i = 0; i < 300; ++i) ViewKey(2, kDown);
        std::exit(3);  // not reached: the first block read fails
      },
      ::testing::ExitedWithCode(0), "\\[ZEIGTEXT  Version 1.0[^|]*\\|Fehler : Disk read error\\]");
}

// A read of the medium file that fails in the middle of the text, inside
// a FAT image or a ZIP entry, ends the viewer as on a folder drive: the
// library's text under the title.
TEST_F(ViewScreen, ReadErrorInsideAMediumFileEndsWithItsMessage) {
  if (const std::string tool = test::MissingTool(test::MediumTools()); !tool.empty()) {
    GTEST_SKIP() << tool << " is not installed (bash scripts/deps.sh test)";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string text;
  // Lines as long as the viewer shows them, so that the archive's entry is
  // large enough to be read piece by piece.
  for (int i = 1; text.size() < 1300000; ++i) text += "Zeile " + std::to_string(i) + std::string(200, '.') + "\r\n";
  for (const auto& [file, kind] : {std::pair{"m.img", test::MediumKind::kFatImage}, std::pair{"m.zip", test::MediumKind::kZip}}) {
    SCOPED_TRACE(file);
    const std::string medium = dir / file;
    const std::string bytes = kind == test::MediumKind::kZip ? text : text.substr(0, 300000);
    ASSERT_TRUE(test::MakeMedium(kind, medium, {{"TEXT.TXT", bytes}}));
    const std::int64_t middle = test::OffsetIn(medium, bytes) + static_cast<std::int64_t>(bytes.size() / 2);
    EXPECT_EXIT(
        {
          ShowFrom({{"QZ_DRIVE_A", medium}, {"QZ_DRIVE_C", dir.Path()}}, "A:\\TEXT.TXT");
          platform::AtProgramExit([this] {
            std::fprintf(stderr, "[%s|%s]\n", dev->Row(1).c_str(), dev->Row(2).c_str());
          });
          test::FailCall<&platform::SysIo::pread> fault(EIO, 1, test::ReadCovering(middle));
          while (ViewKey(2, kPgDn) == ViewNext::kRedraw) ViewDrawPage();
          std::exit(3);  // not reached: the read in the middle fails on the way
        },
        ::testing::ExitedWithCode(0), "\\[ZEIGTEXT  Version 1.0[^|]*\\|Fehler : Disk read error\\]");
  }
}

}  // namespace
}  // namespace qz
