// qzprint printing the example product's sheets to today's printers: into
// a PDF file, and through a CUPS server of the test's own, raw and as PDF.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"
#include "poppler_tools.h"
#include "test_support.h"

extern char** environ;

namespace qz {
namespace {

using test::Shell;
using test::TempDir;


std::string PdfPages(const std::string& path) { return test::PdfInfo(path, "Pages"); }

// A copy of the example product folder as drive C:.
void CopyExample(const TempDir& dir) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(std::string(QZ_SOURCE_DIR) + "/examples/kalkulo")) {
    fs::copy(entry.path(), dir / entry.path().filename().string());
  }
}

// Prints every sheet of `dir` to `port`. The runs of a test compare what
// they printed with each other, and the header shows the time to the
// minute: every run starts at the same time of day (the clock still runs).
test::RunResult Qzprint(const TempDir& dir, const std::string& port) {
  return test::RunProgram("/usr/bin/faketime", {"-f", "@2027-01-05 10:00:00", test::BinPath("qzprint"), "*"},
                          {{"QZ_DRIVE_C", dir.Path()},
                           {"QZ_LPT1", port},
                           {"TZ", "UTC"},
                           {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}},
                          dir.Path());
}

std::string RStrip(std::string s) {
  s.erase(s.find_last_not_of(" \n") + 1);
  return s;
}

using Pages = std::vector<std::vector<std::string>>;

// Lines without trailing blanks; blank lines at both ends of a page dropped.
void AddPage(Pages& pages, std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  pages.push_back(std::move(lines));
}

// What a printer shows of the raw stream the example's definition produces:
// its ESC sequences (2 or 3 bytes long) and SI/DC2 print nothing, lines end
// at CR LF, sheets at FF. A character in double width (ESC W 1) fills two
// columns: a word in double width reads as its letters, and the text after
// it goes on at its column of the grid, as pdftotext lays words out.
Pages PagesOfRawStream(const std::string& raw) {
  Pages pages;
  std::vector<std::string> lines;
  std::string line;
  std::size_t column = 0;
  bool wide = false;
  bool inWideWord = false;
  auto endLine = [&] {
    lines.push_back(RStrip(platform::Cp437ToUtf8(line)));
    line.clear();
    column = 0;
    inWideWord = false;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 27 && i + 1 < raw.size()) {
      const bool withParameter = std::string_view("-WxRtCQlS").find(raw[i + 1]) != std::string_view::npos;
      if (raw[i + 1] == 'W' && i + 2 < raw.size()) wide = (raw[i + 2] & 1) != 0;
      if (raw[i + 1] == '@') wide = false;
      i += withParameter ? 2 : 1;
    } else if (c == '\n') {
      endLine();
    } else if (c == '\f') {
      if (!line.empty()) endLine();
      AddPage(pages, std::move(lines));
      lines.clear();
    } else if (c >= 0x20) {
      const bool wideLetter = wide && c != ' ';
      if (!(inWideWord && wideLetter) && line.size() < column) line.append(column - line.size(), ' ');
      inWideWord = wideLetter;
      line += static_cast<char>(c);
      column += wide ? 2 : 1;
    }
  }
  return pages;
}

// pdftotext's pages at 1/10 inch a column, the sheet's margin taken away.
Pages PagesOfPdfText(const std::string& text) {
  Pages pages;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\f', begin)) != std::string::npos; begin = end + 1) {
    std::vector<std::string> lines = test::Lines(text.substr(begin, end - begin));
    std::size_t indent = std::string::npos;
    for (auto& l : lines) {
      l = RStrip(l);
      if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
    }
    for (auto& l : lines) {
      if (!l.empty()) l = l.substr(indent);
    }
    AddPage(pages, std::move(lines));
  }
  return pages;
}

TEST(QzprintPdf, PrintsTheExampleSheetsAsAPdfForm) {
  TempDir dir;
  CopyExample(dir);
  const test::RunResult raw = Qzprint(dir, "raw.prn");
  ASSERT_EQ(raw.exitCode, 0) << raw.out << raw.err;
  const test::RunResult pdf = Qzprint(dir, "pdf:forms.pdf");
  ASSERT_EQ(pdf.exitCode, 0) << pdf.out << pdf.err;
  EXPECT_EQ(pdf.out, raw.out);

  const Pages expected = PagesOfRawStream(dir.Read("raw.prn"));
  // One sheet a page: the example folder holds three.
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(PdfPages(dir / "forms.pdf"), "3");
  const Pages got = PagesOfPdfText(Shell("pdftotext -fixed 7.2 '" + (dir / "forms.pdf") + "' -"));
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t p = 0; p < got.size(); ++p) {
    ASSERT_EQ(got[p].size(), expected[p].size()) << "page " << p + 1;
    for (std::size_t l = 0; l < got[p].size(); ++l) {
      EXPECT_EQ(got[p][l], expected[p][l]) << "page " << p + 1 << " line " << l + 1;
    }
  }
  // The first sheet's header, then its rows with the fields' underscores.
  EXPECT_NE(got[0][0].find("KALKULO"), std::string::npos);
  const auto row = std::find_if(got[0].begin(), got[0].end(),
                                [](const std::string& l) { return l.rfind("Besuche", 0) == 0; });
  ASSERT_NE(row, got[0].end());
  EXPECT_NE(row->find(" ____"), std::string::npos) << *row;

  // pdftotext's own layout guesses column gaps, so it is read for what a
  // person would look for: a page a sheet, the header, the entry fields.
  const std::string layout = Shell("pdftotext -layout '" + (dir / "forms.pdf") + "' -");
  EXPECT_EQ(std::count(layout.begin(), layout.end(), '\f'), 3);
  const std::string page1 = layout.substr(0, layout.find('\f'));
  EXPECT_NE(page1.find("Rechenblatt: BERICHT"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Monatsbericht Au\xC3\x9F" "endienst"), std::string::npos) << page1;
  const auto besuche = page1.find("Besuche ");
  ASSERT_NE(besuche, std::string::npos) << page1;
  const std::string fieldRow = page1.substr(besuche, page1.find('\n', besuche) - besuche);
  EXPECT_NE(fieldRow.find(" ____"), std::string::npos) << fieldRow;
}

// The raw stream of a definition without parameter sequences (ESC @, ESC E,
// ESC F): its lines as text, pages at FF, trailing blanks dropped.
Pages PagesOfPlainStream(const std::string& raw) {
  Pages pages;
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\x1B') {
      ++i;
    } else if (c == '\n') {
      lines.push_back(RStrip(platform::Cp437ToUtf8(line)));
      line.clear();
    } else if (c == '\f') {
      AddPage(pages, std::move(lines));
      lines.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return pages;
}

// Copied from a viewer or read with pdftotext -layout, every row comes back
// as it was printed: runs of blanks of every length, blanks at the start of
// a line, between the sheet's three columns and around a bold word.
TEST(QzprintPdf, TheTextOfEveryLineIsTheLineAsPrinted) {
  TempDir dir;
  dir.Write("QZ.PDF", "INIT1 27 64\r\nREINIT 27 64\r\nFETTEIN 27 69\r\nFETTAUS 27 70\r\n");
  dir.Write("QZ.HDF", "@DD.@MM.@YYYY\r\n@HH:@MM\r\n@FKopf@f  zwei   drei    @F@VAR3@f\r\n"
                      " ein Blank davor\r\n     f\x81nf davor\r\n");
  std::string sheet = "Abstaende\r\n";
  const char* const rows[] = {"Miete  [  450,00]", "  Besuche       [ 12]", " A B  C   D    E",
                              "\x9A\x62\x65rnachtung  [1]", "", "x", "Summe [12345678,99]"};
  for (int i = 0; i < 66; ++i) sheet += std::string(rows[i % 7]) + "\r\n";
  dir.Write("ABSTAND.KLK", sheet);
  const test::RunResult raw = Qzprint(dir, "raw.prn");
  ASSERT_EQ(raw.exitCode, 0) << raw.out << raw.err;
  const test::RunResult pdf = Qzprint(dir, "pdf:abstand.pdf");
  ASSERT_EQ(pdf.exitCode, 0) << pdf.out << pdf.err;

  const Pages printed = PagesOfPlainStream(dir.Read("raw.prn"));
  ASSERT_EQ(printed.size(), 1u);
  // The printed rows hold the runs of blanks the test is about.
  ASSERT_NE(std::find_if(printed[0].begin(), printed[0].end(),
                         [](const std::string& l) { return l.rfind("Kopf  zwei   drei    ABSTAND", 0) == 0; }),
            printed[0].end());
  Pages got;
  const std::string layout = Shell("pdftotext -layout '" + (dir / "abstand.pdf") + "' -");
  AddPage(got, test::Lines(layout.substr(0, layout.find('\f'))));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), printed[0].size()) << layout;
  for (std::size_t l = 0; l < got[0].size(); ++l) {
    EXPECT_EQ(got[0][l], printed[0][l]) << "line " << l + 1;
  }
}

// Where fontconfig has no monospaced font with the characters of code page
// 437 for the printer's font, the PDF would not line up: a warning names
// the package to install, and the sheets are printed all the same.
TEST(QzprintPdf, AMissingPrinterFontIsWarnedAbout) {
  TempDir dir;
  CopyExample(dir);
  dir.MakeDir("fonts");
  ASSERT_EQ(::symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", (dir / "fonts/DejaVuSans.ttf").c_str()), 0);
  dir.Write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (dir / "fonts") + "</dir><cachedir>" +
                              (dir / "cache") + "</cachedir></fontconfig>\n");
  const test::Env env = {{"QZ_DRIVE_C", dir.Path()}, {"QZ_LPT1", "pdf:forms.pdf"}};
  test::Env withoutFont = env;
  withoutFont["FONTCONFIG_FILE"] = dir / "fonts.conf";
  const test::RunResult bad = test::RunProgram("qzprint", {"BERICHT"}, withoutFont, dir.Path());
  EXPECT_EQ(bad.exitCode, 0);
  EXPECT_EQ(bad.err,
            "Warnung: Die Druckerschrift \"DejaVu Sans Mono\" fehlt, fontconfig nimmt \"DejaVu Sans\": "
            "Die Formulare im PDF stehen nicht im Raster. Abhilfe: apt-get install fonts-dejavu-core\n");
  EXPECT_EQ(PdfPages(dir / "forms.pdf"), "1");
  const test::RunResult good = test::RunProgram("qzprint", {"BERICHT"}, env, dir.Path());
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.err, "");
}

// Started with no descriptor open but 0, 1 and 2, as from a login shell,
// the program opens the PDF file as descriptor 3, the number on which the
// virtual printer gets its report pipe: the PDF reaches the file all the same.
TEST(QzprintPdf, APdfFileOpenedAsTheFirstFreeDescriptor) {
  TempDir dir;
  CopyExample(dir);
  const std::string script = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; exec \"$0\" BERICHT";
  const test::RunResult run =
      test::RunProgram("/bin/sh", {"-c", script, test::BinPath("qzprint")},
                       {{"QZ_DRIVE_C", dir.Path()}, {"QZ_LPT1", "pdf:forms.pdf"}}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(PdfPages(dir / "forms.pdf"), "1") << run.err;
}

// A sheet that cannot be read ends the run with a message and leaves the
// printer open; what was printed before is in the PDF all the same.
TEST(QzprintPdf, ARunThatEndsWithThePortOpenLosesNoPage) {
  TempDir dir;
  CopyExample(dir);
  dir.Write("ZZLEER.KLK", "");
  const test::RunResult run = Qzprint(dir, "pdf:forms.pdf");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_NE(run.out.find("Ger\xC3\xA4te-Fehler"), std::string::npos) << run.out;
  EXPECT_EQ(PdfPages(dir / "forms.pdf"), "3") << run.out;
}

// --- Printer definitions for laser and dot-matrix printers ---

// A PDF's text as a reader takes it in: per page, its lines without the
// blanks around them and with each run of blanks as one; empty lines
// dropped. A margin or a pitch moves the text, but changes none of it.
Pages TextOfPdf(const std::string& path) {
  Pages pages;
  const std::string layout = Shell("pdftotext -layout '" + path + "' -");
  std::size_t begin = 0;
  for (std::size_t end; (end = layout.find('\f', begin)) != std::string::npos; begin = end + 1) {
    std::vector<std::string> lines;
    for (const std::string& line : test::Lines(layout.substr(begin, end - begin))) {
      std::string words;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ' ') {
          words += line[i];
        } else if (!words.empty() && words.back() != ' ') {
          words += ' ';
        }
      }
      while (!words.empty() && words.back() == ' ') words.pop_back();
      if (!words.empty()) lines.push_back(words);
    }
    pages.push_back(lines);
  }
  return pages;
}

// Prints the example sheets with `definition` as QZ.PDF into pdf:NAME.
test::RunResult PrintWith(const TempDir& dir, const std::string& definition, const std::string& name) {
  dir.Write("QZ.PDF", definition);
  return Qzprint(dir, "pdf:" + name);
}

std::string Definition(const std::string& keyword, const std::vector<int>& bytes) {
  std::string line = keyword;
  for (int b : bytes) line += " " + std::to_string(b);
  return "NAME LPT1\r\n" + line + "\r\n";
}

// Underlines are the page's filled rectangles, as pdftocairo draws them.
std::size_t Underlines(const TempDir& dir, const std::string& pdf) {
  const std::string svg = Shell("pdftocairo -svg '" + (dir / pdf) + "' -");
  std::size_t n = 0;
  for (auto at = svg.find("fill-rule:nonzero"); at != std::string::npos; at = svg.find("fill-rule:nonzero", at + 1)) ++n;
  return n;
}

// The width of one character of `word`, from its first box in pdftotext -bbox.
double CharacterWidth(const TempDir& dir, const std::string& pdf, const std::string& word) {
  const std::string boxes = Shell("pdftotext -bbox '" + (dir / pdf) + "' -");
  const auto at = boxes.find(">" + word + "<");
  if (at == std::string::npos) return 0;
  const auto box = boxes.rfind("<word", at);
  const double xMin = std::stod(boxes.substr(boxes.find("xMin=\"", box) + 6));
  const double xMax = std::stod(boxes.substr(boxes.find("xMax=\"", box) + 6));
  return (xMax - xMin) / static_cast<double>(word.size());
}

// The everyday PCL codes of laser printer definitions, each as the initial
// sequence and as the header's bold: every sheet on its own page with all
// its text, as without a definition.
TEST(QzprintPdf, EverydayPclCodesPrintEverySheetWithAllItsText) {
  TempDir dir;
  CopyExample(dir);
  ASSERT_EQ(PrintWith(dir, "NAME LPT1\r\n", "plain.pdf").exitCode, 0);
  const Pages plain = TextOfPdf(dir / "plain.pdf");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_NE(std::find(plain[0].begin(), plain[0].end(), "KALKULO Monatsbericht Au\xC3\x9F" "endienst"), plain[0].end());
  const std::vector<std::vector<int>> codes = {
      {27, 69},                                  // ESC E
      {27, 40, 51, 81},                          // ESC (3Q
      {27, 38, 108, 48, 79},                     // ESC &l0O
      {27, 38, 108, 54, 68},                     // ESC &l6D
      {27, 38, 97, 50, 76},                      // ESC &a2L
      {27, 40, 115, 51, 66},                     // ESC (s3B
      {27, 40, 115, 48, 66},                     // ESC (s0B
      {27, 38, 100, 48, 68},                     // ESC &d0D
      {27, 40, 115, 49, 54, 46, 54, 55, 72},     // ESC (s16.67H
      {27, 40, 115, 49, 48, 72},                 // ESC (s10H
      {27, 38, 108, 54, 54, 70},                 // ESC &l66F
      {27, 38, 100, 64},                         // ESC &d@
  };
  for (const auto& code : codes) {
    for (const std::string keyword : {"INIT1", "FETTEIN"}) {
      const std::string definition = Definition(keyword, code);
      SCOPED_TRACE(definition);
      const test::RunResult run = PrintWith(dir, definition, "pcl.pdf");
      EXPECT_EQ(run.exitCode, 0) << run.err;
      // A symbol set the printer does not have is named, and the text is
      // printed in the one it has.
      const bool unknownSet = code == std::vector<int>{27, 40, 51, 81};
      EXPECT_EQ(run.err, unknownSet ? "Virtueller Drucker: unbekannte Steuerfolge ESC (3Q (PCL) \xC3\xBC" "bergangen\n" : "");
      EXPECT_EQ(PdfPages(dir / "pcl.pdf"), "3");
      EXPECT_EQ(TextOfPdf(dir / "pcl.pdf"), plain);
      if (std::string(keyword) != "INIT1") continue;
      // As the initial sequence, the style shows on every sheet.
      const std::vector<int> boldCode = {27, 40, 115, 51, 66};
      const std::vector<int> underlineCode = {27, 38, 100, 48, 68};
      const std::vector<int> condensedCode = {27, 40, 115, 49, 54, 46, 54, 55, 72};
      const bool bold = code == boldCode;
      EXPECT_EQ(Shell("pdffonts '" + (dir / "pcl.pdf") + "'").find("DejaVuSansMono-Bold ") != std::string::npos, bold);
      EXPECT_EQ(Underlines(dir, "pcl.pdf") > 0, code == underlineCode);
      const bool condensed = code == condensedCode;
      EXPECT_NEAR(CharacterWidth(dir, "pcl.pdf", "Fahrtkosten"), condensed ? 72.0 / 16.67 : 7.2, 0.1);
    }
  }
}

// The example definitions for an Epson 24-pin printer, an IBM Proprinter
// and a LaserJet print the example sheets with the same text, and their
// bold, underline and pitch show in the PDF: in its fonts, in the
// underlines drawn, in the width of the characters.
TEST(QzprintPdf, TheExampleDefinitionsOfThreePrintersPrintTheSameForms) {
  TempDir dir;
  CopyExample(dir);
  ASSERT_EQ(PrintWith(dir, "NAME LPT1\r\n", "plain.pdf").exitCode, 0);
  const Pages plain = TextOfPdf(dir / "plain.pdf");
  EXPECT_EQ(Underlines(dir, "plain.pdf"), 0u);
  for (const std::string name : {"EPSON24", "PROPRINT", "LASERJET"}) {
    SCOPED_TRACE(name);
    std::ifstream file(std::string(QZ_SOURCE_DIR) + "/examples/drucker/" + name + ".PDF", std::ios::binary);
    const std::string definition(std::istreambuf_iterator<char>(file), {});
    ASSERT_FALSE(definition.empty());
    const std::string pdf = name + ".pdf";
    const test::RunResult run = PrintWith(dir, definition, pdf);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "") << "every code of the definition is known";
    EXPECT_EQ(PdfPages(dir / pdf), "3");
    EXPECT_EQ(TextOfPdf(dir / pdf), plain);
    // The header's "@B@FKALKULO@f@b" and "@URechenblatt:@u".
    EXPECT_NE(Shell("pdffonts '" + (dir / pdf) + "'").find("DejaVuSansMono-Bold "), std::string::npos);
    EXPECT_GT(Underlines(dir, pdf), 0u);
    EXPECT_NEAR(CharacterWidth(dir, pdf, "Fahrtkosten"), 7.2, 0.01) << "the rows in 10 characters an inch";
  }
  // The LaserJet's pitches: 12, 16.67 (on the grid of 1/360 inch) and 10
  // characters an inch.
  const std::vector<std::pair<std::vector<int>, double>> pitches = {
      {{27, 40, 115, 49, 50, 72}, 72.0 / 12},
      {{27, 40, 115, 49, 54, 46, 54, 55, 72}, 72.0 / 16.67},
      {{27, 69, 27, 40, 115, 49, 48, 72}, 72.0 / 10},
  };
  for (const auto& [code, width] : pitches) {
    ASSERT_EQ(PrintWith(dir, Definition("INIT1", code), "pitch.pdf").exitCode, 0);
    EXPECT_NEAR(CharacterWidth(dir, "pitch.pdf", "Fahrtkosten"), width, 0.1) << Definition("INIT1", code);
  }
}

// A command the virtual printer does not know is named on standard error,
// once, and passed over by its own length: the text after it is printed.
TEST(QzprintPdf, AnUnknownSequenceIsNamedAndPassedOver) {
  TempDir dir;
  CopyExample(dir);
  ASSERT_EQ(PrintWith(dir, "NAME LPT1\r\n", "plain.pdf").exitCode, 0);
  const test::RunResult pcl = PrintWith(dir, Definition("INIT1", {27, 38, 120, 53, 89}) + "FETTEIN 27 38 120 53 89\r\n",
                                        "pcl.pdf");
  EXPECT_EQ(pcl.exitCode, 0);
  EXPECT_EQ(pcl.err, "Virtueller Drucker: unbekannte Steuerfolge ESC &x5Y (PCL) \xC3\xBC" "bergangen\n");
  EXPECT_EQ(TextOfPdf(dir / "pcl.pdf"), TextOfPdf(dir / "plain.pdf"));
  const test::RunResult escp = PrintWith(dir, Definition("INIT1", {27, 64, 27, 126}), "escp.pdf");
  EXPECT_EQ(escp.exitCode, 0);
  EXPECT_EQ(escp.err, "Virtueller Drucker: unbekannte Steuerfolge ESC ~ (ESC/P) \xC3\xBC" "bergangen\n");
  EXPECT_EQ(TextOfPdf(dir / "escp.pdf"), TextOfPdf(dir / "plain.pdf"));
}

// A job whose text reaches no page (ESC/P's ESC ( V with a length that
// takes every byte after it) is a fault of the printer, not a blank page:
// the device message, its reason on standard error, exit code 1; a
// printer command is not given the blank page.
TEST(QzprintPdf, AJobWhoseTextReachesNoPageIsADeviceFault) {
  TempDir dir;
  CopyExample(dir);
  const std::string definition = Definition("INIT1", {27, 64, 27, 40, 86, 255, 255});
  const std::string why = "der Text erreicht keine Seite (gelesen als ESC/P; eine Steuerfolge der Druckerdefinition "
                          "verschluckt ihn)";
  const test::RunResult file = PrintWith(dir, definition, "leer.pdf");
  EXPECT_EQ(file.exitCode, 1);
  EXPECT_EQ(test::Lines(file.out).back(), "Ger\xC3\xA4te-Fehler (KLK-Datei, Laufwerk oder Drucker)");
  EXPECT_EQ(file.err, "Druckerfehler an LPT1 (pdf:" + (dir / "leer.pdf") + "): " + why + "\n");

  const std::string marker = dir / "gedruckt";
  const test::RunResult command = Qzprint(dir, "pdf|touch '" + marker + "'; cat >/dev/null");
  EXPECT_EQ(command.exitCode, 1);
  EXPECT_EQ(command.err, "Druckerfehler an LPT1 (pdf|touch '" + marker + "'; cat >/dev/null): " + why + "\n");
  EXPECT_FALSE(dir.Exists("gedruckt")) << "a blank page went to the printer command";
}

// --- A CUPS server of the test's own, on a socket in its folder ---

// Whether a server accepts connections on the Unix socket at `path`.
bool Accepts(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (s < 0 || path.size() >= sizeof addr.sun_path) {
    if (s >= 0) ::close(s);
    return false;
  }
  path.copy(addr.sun_path, path.size());
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

// The printer at the queue's device: a socket of the test's own on the
// loopback interface, on a port the system picks, listening from the
// start, so no other process can take the port in between.
class SocketPrinter {
 public:
  SocketPrinter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SocketPrinter() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;
  int Port() const { return port_; }

  // The bytes of one job: the backend's connection, read until it has
  // sent everything; false when no job came whole in time.
  bool ReceiveOneJob(std::string& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kWaitMs);
    auto left = [&] {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      return static_cast<int>(std::max<std::int64_t>(0, ms.count()));
    };
    pollfd p{fd_, POLLIN, 0};
    if (port_ == 0 || ::poll(&p, 1, left()) != 1) return false;
    const int job = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (job < 0) return false;
    bool whole = false;
    for (;;) {
      pollfd q{job, POLLIN, 0};
      if (::poll(&q, 1, left()) != 1) break;
      char buf[65536];
      const ssize_t n = ::read(job, buf, sizeof buf);
      if (n <= 0) {
        whole = n == 0;
        break;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(job);
    return whole;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Waits for the process to end; true when it has.
bool Reaped(pid_t pid) {
  return test::WaitUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
}

// A child process that is ended by its id in every path.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }
  bool Start(const std::vector<std::string>& argv, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!Reaped(pid_)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
};

constexpr const char* kCupsd = "/usr/sbin/cupsd";

class CupsPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kCupsd, X_OK) != 0 || ::access("/usr/bin/lp", X_OK) != 0 ||
        ::access("/usr/sbin/lpadmin", X_OK) != 0) {
      GTEST_SKIP() << "cupsd, lp or lpadmin is not installed (scripts/deps.sh installs them)";
    }
    // The backend runs as the spooler's own user, which must reach the spool.
    ::chmod(server_.Path().c_str(), 0755);
    for (const char* sub : {"conf/ppd", "spool", "state", "cache", "tmp", "log", "ssl"}) server_.MakeDir(sub);
    ASSERT_NE(printer_.Port(), 0) << "no loopback socket for the printer";
    const std::string root = server_.Path();
    server_.Write("conf/cupsd.conf",
                  "Listen " + Server() + "\n"
                  "ServerName 127.0.0.1\n"
                  "LogLevel info\n"
                  "ErrorPolicy abort-job\n"
                  "Browsing No\n"
                  "WebInterface No\n"
                  "DefaultPolicy open\n"
                  "<Policy open>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n"
                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    server_.Write("conf/cups-files.conf",
                  "ServerRoot " + root + "/conf\n"
                  "RequestRoot " + root + "/spool\n"
                  "StateDir " + root + "/state\n"
                  "CacheDir " + root + "/cache\n"
                  "TempDir " + root + "/tmp\n"
                  "ServerKeychain " + root + "/ssl\n"
                  "CreateSelfSignedCerts no\n"
                  "ErrorLog " + root + "/log/error_log\n"
                  "AccessLog " + root + "/log/access_log\n"
                  "PageLog " + root + "/log/page_log\n"
                  "Printcap " + root + "/printcap\n"
                  "ServerBin /usr/lib/cups\n"
                  "DataDir /usr/share/cups\n"
                  "SystemGroup root\n");
    ASSERT_TRUE(cupsd_.Start({kCupsd, "-f", "-c", root + "/conf/cupsd.conf", "-s",
                              root + "/conf/cups-files.conf"},
                             root + "/log/cupsd.out"));
    ASSERT_TRUE(test::WaitUntil([&] { return Accepts(Server()) || !cupsd_.Running(); }) && cupsd_.Running())
        << "cupsd did not start:\n" << server_.Read("log/error_log");
    const std::string admin = "lpadmin -h " + Server() + " -p raw -E -v socket://127.0.0.1:" +
                              std::to_string(printer_.Port()) + " -m raw";
    ASSERT_EQ(std::system((admin + " 2>/dev/null").c_str()), 0) << admin;
  }

  // The server's socket: a path, so no port of the machine is taken.
  std::string Server() const { return server_ / "cups.sock"; }

  // The bytes the printer got, once the job has been sent whole.
  std::string Received() {
    std::string bytes;
    EXPECT_TRUE(printer_.ReceiveOneJob(bytes)) << "no job arrived whole:\n" << server_.Read("log/error_log");
    return bytes;
  }

  void TearDown() override { cupsd_.Stop(); }

  TempDir server_;
  SocketPrinter printer_;
  Child cupsd_;
};

TEST_F(CupsPrinting, ARawQueueGetsExactlyThePrinterBytes) {
  TempDir dir;
  CopyExample(dir);
  const test::RunResult file = Qzprint(dir, "direct.prn");
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const test::RunResult run = Qzprint(dir, "|lp -h " + Server() + " -d raw -o raw");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string received = Received();
  EXPECT_EQ(received.size(), dir.Read("direct.prn").size());
  EXPECT_TRUE(received == dir.Read("direct.prn")) << "the job's bytes differ from the printer stream";
}

TEST_F(CupsPrinting, APdfQueueGetsThePdfOfTheSheets) {
  TempDir dir;
  CopyExample(dir);
  const test::RunResult run = Qzprint(dir, "pdf|lp -h " + Server() + " -d raw");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string received = Received();
  ASSERT_EQ(received.substr(0, 5), "%PDF-");
  dir.Write("received.pdf", received);
  EXPECT_EQ(PdfPages(dir / "received.pdf"), "3");
  EXPECT_NE(Shell("pdftotext '" + (dir / "received.pdf") + "' -").find("Besuche"), std::string::npos);
}

}  // namespace
}  // namespace qz
