// The pdf: and pdf| printer ports: a printer stream goes in, a PDF with the
// text, the pages and the styles comes out, read back with the poppler tools.
#include "platform/printer/pdf_printer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"
#include "platform/host/frame/host.h"
#include "platform/host/frame/settings.h"
#include "platform/host/sys/sys_io.h"
#include "platform/printer/pdf_port.h"
#include "platform/printer/printer_port.h"
#include "poppler_tools.h"
#include "test_support.h"

namespace qz::platform {
namespace {

using namespace std::string_literals;
using test::PdfInfo;
using test::Shell;
using test::TempDir;

// The ports start the printer program of the build.
const bool kPrinterProgramNamed = (SetPdfPrinterProgram(test::BinPath(kPdfPrinterProgram)), true);


std::string PdfText(const std::string& path) { return Shell("pdftotext -layout '" + path + "' -"); }

std::unique_ptr<PrinterOutput> OpenPort(const std::string& value, const TempDir& dir,
                                        const test::Env& extra = {}) {
  test::Env env = extra;
  env["QZ_LPT1"] = value;
  test::UseHost(env, dir.Path());
  std::unique_ptr<PrinterOutput> out;
  EXPECT_EQ(OpenPrinter("LPT1", out), kOk) << value;
  return out;
}

// For its lifetime this process adopts the orphans of its children (the
// printer process of a child that was killed), so that a test can wait
// for them to end.
class OrphanReaper {
 public:
  OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;
  // Waits until no child of this process, adopted or not, is left.
  static bool AllEnded() {
    return test::WaitUntil([] {
      pid_t got;
      while ((got = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
      }
      return got < 0 && errno == ECHILD;
    });
  }
};

const std::string kTwoPages =
    "\x1B@Kopf \x1B" "EFett\x1B" "F \x1B" "4Kursiv\x1B" "5\r\n"
    "Zeile 2 \x84\x94\x81\xE1 \xC9\xCD\xBB\r\n\f"
    "Seite 2\r\n\f\x1B@"s;

TEST(PdfPrinterFont, CoversCodePage437) {
  ASSERT_TRUE(FcInit());
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kPrinterFont));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  ASSERT_NE(match, nullptr);
  FcChar8* family = nullptr;
  ASSERT_EQ(FcPatternGetString(match, FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_STREQ(reinterpret_cast<const char*>(family), kPrinterFont) << "fonts-dejavu-core missing?";
  FcCharSet* charset = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(match, FC_CHARSET, 0, &charset), FcResultMatch);
  // Everything the printer prints: 0x20-0x7E and 0x80-0xFE (0xFF is a blank).
  for (int c = 0x20; c < 0xFF; ++c) {
    if (c == 0x7F) continue;
    const char32_t glyph = Cp437Glyph(static_cast<unsigned char>(c));
    EXPECT_TRUE(FcCharSetHasChar(charset, glyph)) << "byte " << c << " U+" << std::hex
                                                  << static_cast<unsigned>(glyph);
  }
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcFini();
}

// The writer alone, in this process: the sink gets the whole file, and a
// failing sink is reported.
TEST(PdfWriter, WritesTheDocumentIntoItsSink) {
  std::string bytes;
  {
    PdfWriter writer(PaperSize::kA4, [&](std::string_view b) {
      bytes.append(b);
      return kOk;
    });
    writer.AddPage(PrintedPage{{TextRun{0, 0, kPicaWidth, {}, U"Seite eins"}}});
    writer.AddPage(PrintedPage{{TextRun{0, 0, kPicaWidth, {true, true, true}, U"Seite zwei"}}});
    EXPECT_EQ(writer.Finish(), kOk);
  }
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
  TempDir dir;
  dir.Write("w.pdf", bytes);
  EXPECT_EQ(PdfInfo(dir / "w.pdf", "Pages"), "2");
  EXPECT_EQ(PdfText(dir / "w.pdf"), "Seite eins\n\f" "Seite zwei\n\f");

  PdfWriter failing(PaperSize::kA4, [](std::string_view) { return kWriteError; });
  failing.AddPage(PrintedPage{{TextRun{0, 0, kPicaWidth, {}, U"x"}}});
  EXPECT_EQ(failing.Finish(), kWriteError);
  // Cairo's and fontconfig's caches, freed so the leak check sees ours only.
  cairo_debug_reset_static_data();
  FcFini();
}

// Cairo's small pieces reach the sink gathered into blocks of up to 64 KiB,
// in order; a failing block ends the writing and is what Finish answers.
TEST(PdfWriter, HandsTheSinkGatheredBlocksAndStopsAtItsFirstFailure) {
  constexpr int kPages = 400;
  const auto print = [](PdfWriter& writer) {
    for (int i = 1; i <= kPages; ++i) {
      writer.AddPage(PrintedPage{{TextRun{0, 0, kPicaWidth, {}, U"Seite " + std::u32string(1, U'A' + i % 26) +
                                                                     U" ╔═╗ " + std::u32string(60, U'x')}}});
    }
  };
  std::string bytes;
  std::vector<std::size_t> blocks;
  {
    PdfWriter writer(PaperSize::kA4, [&](std::string_view b) {
      bytes.append(b);
      blocks.push_back(b.size());
      return kOk;
    });
    print(writer);
    EXPECT_EQ(writer.Finish(), kOk);
  }
  // Large enough that blocks are handed over while pages are still added.
  ASSERT_GT(bytes.size(), 3u * 64 * 1024);
  for (std::size_t size : blocks) EXPECT_LE(size, 64u * 1024);
  EXPECT_LE(blocks.size(), bytes.size() / (32 * 1024) + 2);
  TempDir dir;
  dir.Write("big.pdf", bytes);
  EXPECT_EQ(PdfInfo(dir / "big.pdf", "Pages"), std::to_string(kPages));
  const std::string text = PdfText(dir / "big.pdf");
  EXPECT_EQ(text.substr(0, text.find('\f')), "Seite B \u2554\u2550\u2557 " + std::string(60, 'x') + "\n");

  // The second block fails: nothing more is handed over, and the failure
  // is the writer's answer.
  int calls = 0;
  PdfWriter failing(PaperSize::kA4, [&](std::string_view) { return ++calls == 2 ? kWriteError : kOk; });
  print(failing);
  EXPECT_EQ(failing.Finish(), kWriteError);
  EXPECT_EQ(calls, 2);
  cairo_debug_reset_static_data();
  FcFini();
}

TEST(PdfPort, WritesOnePagePerFormFeedWithTextAndStyles) {
  TempDir dir;
  auto out = OpenPort("pdf:out.pdf", dir);
  ASSERT_TRUE(out);
  // The stream in pieces that split sequences, as a program's sends do.
  for (std::size_t at = 0; at < kTwoPages.size(); at += 7) {
    ASSERT_EQ(out->Write(kTwoPages.substr(at, 7)), kOk);
  }
  ASSERT_EQ(out->Close(), kOk);
  const std::string pdf = dir / "out.pdf";
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Kopf Fett Kursiv\nZeile 2 äöüß ╔═╗\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\fSeite 2\n"), std::string::npos) << text;
  const std::string fonts = Shell("pdffonts '" + pdf + "'");
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique "}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  }
}

// Word boxes from pdftotext -bbox: the grid puts a character of any style
// exactly 1/10 inch (7.2 pt) after the one before.
TEST(PdfPort, KeepsEveryStyleOnOneCharacterGrid) {
  TempDir dir;
  auto out = OpenPort("pdf:grid.pdf", dir);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Write("abc defg\r\n\x1B" "Eabc\x1B" "F \x1B" "4defg\x1B" "5\r\n\x1B-\x01" "abc defg\r\n"), kOk);
  ASSERT_EQ(out->Close(), kOk);
  const std::string boxes = Shell("pdftotext -bbox '" + (dir / "grid.pdf") + "' -");
  std::vector<double> abc;
  std::vector<double> defg;
  for (std::size_t at = boxes.find("<word"); at != std::string::npos; at = boxes.find("<word", at + 1)) {
    const double xMin = std::stod(boxes.substr(boxes.find("xMin=\"", at) + 6));
    const std::size_t close = boxes.find('>', at);
    const std::string word = boxes.substr(close + 1, boxes.find('<', close) - close - 1);
    (word == "abc" ? abc : defg).push_back(xMin);
  }
  ASSERT_EQ(abc.size(), 3u) << boxes;
  ASSERT_EQ(defg.size(), 3u) << boxes;
  for (int line = 0; line < 3; ++line) {
    EXPECT_NEAR(abc[line], abc[0], 0.01) << "line " << line;
    EXPECT_NEAR(defg[line] - abc[line], 4 * 7.2, 0.01) << "line " << line;
  }
}

TEST(PdfPort, LetterPaperFromTheSetting) {
  TempDir dir;
  auto out = OpenPort("pdf:letter.pdf", dir, {{"QZ_PAPER", "letter"}});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Write("Brief\r\n\f"), kOk);
  ASSERT_EQ(out->Close(), kOk);
  EXPECT_EQ(PdfInfo(dir / "letter.pdf", "Page size"), "612 x 792 pts (letter)");
}

TEST(PdfPort, PaperSetting) {
  struct Row {
    const char* value;
    PaperSize paper;
    bool reported;
  };
  for (const Row& row : {Row{"a4", PaperSize::kA4, false}, Row{"Letter", PaperSize::kLetter, false},
                         Row{"LETTER", PaperSize::kLetter, false}, Row{"a5", PaperSize::kA4, true},
                         Row{"", PaperSize::kA4, true}}) {
    std::string report;
    const HostSettings s = LoadSettings(
        [&](const char* name) { return std::string(name) == "QZ_PAPER" ? row.value : nullptr; }, "/",
        [&](const std::string& line) { report += line; });
    EXPECT_EQ(s.paper, row.paper) << row.value;
    EXPECT_EQ(report.find("QZ_PAPER") != std::string::npos, row.reported) << row.value << ": " << report;
  }
}

TEST(PdfPort, AFileThatCannotBeWrittenFailsAtOpeningOrClosing) {
  TempDir dir;
  test::UseHost({}, dir.Path());
  std::unique_ptr<PrinterOutput> out;
  const PortSetting missingDir{PortKind::kPdf, dir / "nicht/da.pdf"};
  EXPECT_EQ(PortSettingStatus(missingDir), kPrinterIoError);
  // The same code as a plain file port gives for that path.
  const IoCode code = OpenPortSetting(missingDir, out);
  EXPECT_NE(code, kOk);
  EXPECT_EQ(code, OpenPortSetting(PortSetting{PortKind::kFile, missingDir.target}, out));
  // A full disk shows when the PDF is written, at the latest on closing.
  ASSERT_EQ(OpenPortSetting(PortSetting{PortKind::kPdf, "/dev/full"}, out), kOk);
  out->Write("Text\r\n\f");
  EXPECT_NE(out->Close(), kOk);
}

// The PDF is written in gathered blocks: a full disk is reported with the
// code and the reason a plain file port on it gives, whether only the
// completed file's last block meets it or one written while pages go on.
TEST(PdfPort, AFullDiskIsReportedAtTheLastBlockAndAtOneOnTheWay) {
  TempDir dir;
  test::UseHost({}, dir.Path());
  std::unique_ptr<PrinterOutput> out;
  ASSERT_EQ(OpenPortSetting(PortSetting{PortKind::kFile, "/dev/full"}, out), kOk);
  const IoCode fileCode = out->Write("x");
  ASSERT_NE(fileCode, kOk);
  const std::string fileWhy = LastPrinterFault().why;
  std::string manyPages;
  for (int i = 0; i < 300; ++i) manyPages += "Seite " + std::to_string(i) + " \xC9\xCD\xBB " + std::string(60, 'x') + "\r\n\f";
  for (const std::string& job : {"Text\r\n\f"s, manyPages}) {
    NotePrinterFault("-", "-");
    ASSERT_EQ(OpenPortSetting(PortSetting{PortKind::kPdf, "/dev/full"}, out), kOk);
    EXPECT_EQ(out->Write(job), kOk);
    EXPECT_EQ(out->Close(), fileCode) << job.size();
    EXPECT_EQ(LastPrinterFault().why, fileWhy) << job.size();
  }
}

TEST(PdfPort, PipesThePdfIntoACommand) {
  TempDir dir;
  auto out = OpenPort("pdf|cat > '" + (dir / "piped.pdf") + "'", dir);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Write(kTwoPages), kOk);
  ASSERT_EQ(out->Close(), kOk);
  EXPECT_EQ(dir.Read("piped.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(PdfInfo(dir / "piped.pdf", "Pages"), "2");
}

TEST(PdfPort, ACommandThatFailsIsADeviceFault) {
  TempDir dir;
  auto out = OpenPort("pdf|cat >/dev/null; exit 3", dir);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Write("Text\r\n\f"), kOk);
  EXPECT_EQ(out->Close(), kDeviceWriteFault);
}

int FailSpawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const*,
              char* const*) {
  return EAGAIN;
}

TEST(PdfPort, APrinterProgramThatCannotBeStartedIsADeviceFaultWithItsReason) {
  TempDir dir;
  test::UseHost({{"QZ_LPT1", "pdf|cat"}}, dir.Path());
  ScopedSys sys;
  sys->posix_spawn = &FailSpawn;
  std::unique_ptr<PrinterOutput> out;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenPrinter("LPT1", out), kDeviceWriteFault);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "PDF-Drucker " + test::BinPath(kPdfPrinterProgram) +
                      " nicht startbar: Resource temporarily unavailable\n");
  EXPECT_EQ(LastPrinterFault().where, "LPT1 (pdf|cat)");
  EXPECT_EQ(LastPrinterFault().why, "Ger\x84te-Schreibfehler");
}

TEST(PdfPort, NothingPrintedStartsNoCommandButMakesAFile) {
  TempDir dir;
  auto out = OpenPort("pdf|cat > '" + (dir / "started") + "'", dir);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Write("\x1B@\x1BR\x02"), kOk);
  ASSERT_EQ(out->Close(), kOk);
  EXPECT_FALSE(dir.Exists("started"));

  out = OpenPort("pdf:empty.pdf", dir);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Write("\x1B@"), kOk);
  ASSERT_EQ(out->Close(), kOk);
  EXPECT_EQ(PdfInfo(dir / "empty.pdf", "Pages"), "1");
}

// The print utility may end without closing its printer, whose object then
// goes with the program's static storage.
TEST(PdfPort, APortLeftOpenIsCompleteWhenTheProgramEnds) {
  TempDir dir;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static std::unique_ptr<PrinterOutput> held;
    test::UseHost({{"QZ_LPT1", "pdf:open.pdf"}}, dir.Path());
    if (OpenPrinter("LPT1", held) != kOk) ::_exit(2);
    held->Write("Offen gelassen\r\n");
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(PdfInfo(dir / "open.pdf", "Pages"), "1");
  EXPECT_NE(PdfText(dir / "open.pdf").find("Offen gelassen"), std::string::npos);
}

// Even a program killed by a signal loses nothing it sent: the printer
// process finishes the PDF once its input has ended.
TEST(PdfPort, WhatWasSentIsPrintedWhenTheProgramIsKilled) {
  TempDir dir;
  OrphanReaper reaper;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    test::UseHost({{"QZ_LPT1", "pdf:killed.pdf"}}, dir.Path());
    std::unique_ptr<PrinterOutput> out;
    if (OpenPrinter("LPT1", out) != kOk) ::_exit(2);
    out->Write("Erste Seite\r\n\f");
    out->Write("Zweite, halb\r\n");
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(reaper.AllEnded()) << "the printer process does not end";
  const std::string pdf = dir / "killed.pdf";
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
  EXPECT_NE(PdfText(pdf).find("Zweite, halb"), std::string::npos);
}

// Two virtual printers open at once must not hold each other's input open.
TEST(PdfPort, TwoPortsOpenAtOnceCloseInEitherOrder) {
  TempDir dir;
  test::UseHost({{"QZ_LPT1", "pdf:one.pdf"}, {"QZ_LPT2", "pdf|cat > '" + (dir / "two.pdf") + "'"}}, dir.Path());
  std::unique_ptr<PrinterOutput> one;
  std::unique_ptr<PrinterOutput> two;
  ASSERT_EQ(OpenPrinter("LPT1", one), kOk);
  ASSERT_EQ(OpenPrinter("LPT2", two), kOk);
  ASSERT_EQ(one->Write("eins\r\n"), kOk);
  ASSERT_EQ(two->Write("zwei\r\n"), kOk);
  EXPECT_EQ(one->Close(), kOk);
  EXPECT_EQ(two->Close(), kOk);
  EXPECT_NE(PdfText(dir / "one.pdf").find("eins"), std::string::npos);
  EXPECT_NE(PdfText(dir / "two.pdf").find("zwei"), std::string::npos);
}

}  // namespace
}  // namespace qz::platform
