#include "platform/printer/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/sys/sys_io.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/user_text.h"
#include "platform/printer/printer_stream.h"

namespace qz::platform {
namespace {

constexpr double kPointsPerDot = 72.0 / kDotsPerInch;
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr int kTopOffset = kDotsPerInch / 3;
constexpr int kLineWidth = 80 * kPicaWidth;

// The glyphs fill a line of 1/6 inch from the lowest descender to the top of
// the box-drawing characters, so that frames join up from line to line;
// their width fills the character cell of the pitch.
constexpr double kGlyphLineHeight = kSixthInch * kPointsPerDot;
constexpr double kUnderlineBelow = 0.12;   // of the font size, under the baseline
constexpr double kUnderlineWidth = 0.055;  // of the font size

// What the writer gathers before it hands the bytes to its sink.
constexpr std::size_t kSinkBlock = 64 * 1024;

// Owners of the objects of cairo and fontconfig: each is released at its
// owner's end.
struct PdfRelease {
  void operator()(cairo_t* p) const { cairo_destroy(p); }
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
  void operator()(cairo_font_face_t* p) const { cairo_font_face_destroy(p); }
  void operator()(cairo_glyph_t* p) const { cairo_glyph_free(p); }
  void operator()(cairo_text_cluster_t* p) const { cairo_text_cluster_free(p); }
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
template <class T>
using CairoPtr = std::unique_ptr<T, PdfRelease>;
template <class T>
using FcPtr = std::unique_ptr<T, PdfRelease>;

}  // namespace

std::string PrinterFontProblem() {
  // The configuration cairo uses too (freed by ReleasePdfLibraries).
  if (FcInit() == FcFalse) return "Warnung: fontconfig ist nicht eingerichtet";
  FcConfig* config = nullptr;
  const FcPtr<FcPattern> pattern(FcNameParse(reinterpret_cast<const FcChar8*>(kPrinterFont)));
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const FcPtr<FcPattern> match(FcFontMatch(config, pattern.get(), &result));
  std::string family = "keine Schrift";
  bool fits = false;
  if (match) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
      family = reinterpret_cast<const char*>(name);
    }
    int spacing = FC_PROPORTIONAL;
    FcCharSet* charset = nullptr;
    fits = FcPatternGetInteger(match.get(), FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO &&
           FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) == FcResultMatch;
    // Everything the printer prints: 0x20-0x7E and 0x80-0xFE (0xFF is a blank).
    for (int c = 0x20; fits && c < 0xFF; ++c) {
      if (c != 0x7F) fits = FcCharSetHasChar(charset, Cp437Glyph(static_cast<unsigned char>(c))) != 0;
    }
  }
  if (fits) return {};
  return std::string("Warnung: Die Druckerschrift \"") + kPrinterFont + "\" fehlt, fontconfig nimmt \"" +
         family + "\": Die Formulare im PDF stehen nicht im Raster. Abhilfe: apt-get install " +
         kPrinterFontPackage;
}

void ReleasePdfLibraries() {
  cairo_debug_reset_static_data();
  FcFini();
}

Sheet SheetOf(PaperSize paper) {
  Sheet s;
  const bool letter = paper == PaperSize::kLetter;
  s.widthPoints = letter ? 8.5 * 72 : 210 * kPointsPerMm;
  s.heightPoints = letter ? 11.0 * 72 : 297 * kPointsPerMm;
  s.width = static_cast<int>(s.widthPoints / kPointsPerDot);
  s.height = static_cast<int>(s.heightPoints / kPointsPerDot);
  s.left = (s.width - kLineWidth) / 2;
  s.top = kTopOffset;
  s.area.width = kLineWidth;
  s.area.height = s.height - 2 * kTopOffset;
  return s;
}

struct PdfWriter::Impl {
  Sheet sheet;
  Sink sink;
  IoCode failure = kOk;
  CairoPtr<cairo_surface_t> surface;
  CairoPtr<cairo_t> cr;
  std::array<CairoPtr<cairo_font_face_t>, 4> faces;  // regular, bold, italic, bold italic
  double heightScale = 0;   // font size (em) that gives the glyph line height
  double advance = 0;       // advance of a character at size 1
  double ascent = 0;        // at size 1
  int pages = 0;

  // Cairo hands the file over in pieces of a few bytes (some forty a
  // page); they are gathered here and reach the sink in blocks of
  // kSinkBlock, a piece at least that large at once. The buffer is taken
  // once, with the writer.
  std::unique_ptr<char[]> pending = std::make_unique<char[]>(kSinkBlock);
  std::size_t pendingSize = 0;

  // Hands what is gathered to the sink; the sink's first failure is kept.
  void Flush() {
    if (pendingSize == 0 || failure != kOk) return;
    failure = sink(std::string_view(pending.get(), pendingSize));
    pendingSize = 0;
  }

  static cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* impl = static_cast<Impl*>(closure);
    if (impl->failure != kOk) return CAIRO_STATUS_WRITE_ERROR;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (length > kSinkBlock - impl->pendingSize) {
      impl->Flush();
      if (impl->failure == kOk && length >= kSinkBlock) impl->failure = impl->sink(std::string_view(bytes, length));
    }
    if (impl->failure != kOk) return CAIRO_STATUS_WRITE_ERROR;
    if (length < kSinkBlock && length > 0) {
      std::memcpy(impl->pending.get() + impl->pendingSize, bytes, length);
      impl->pendingSize += length;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  cairo_font_face_t* Face(const TextStyle& style) const {
    return faces[(style.bold ? 1u : 0u) + (style.italic ? 2u : 0u)].get();
  }

  void Open() {
    surface.reset(cairo_pdf_surface_create_for_stream(WriteToSink, this, sheet.widthPoints, sheet.heightPoints));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "QZ virtual printer");
    cr.reset(cairo_create(surface.get()));
    for (unsigned i = 0; i < faces.size(); ++i) {
      faces[i].reset(cairo_toy_font_face_create(
          kPrinterFont, (i & 2u) != 0 ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
          (i & 1u) != 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL));
    }
    cairo_set_font_face(cr.get(), faces[0].get());
    cairo_set_font_size(cr.get(), 1.0);
    cairo_font_extents_t font{};
    cairo_font_extents(cr.get(), &font);
    cairo_text_extents_t zero{};
    cairo_text_extents(cr.get(), "0", &zero);
    ascent = font.ascent;
    advance = zero.x_advance > 0 ? zero.x_advance : 0.6;
    heightScale = kGlyphLineHeight / std::max(font.ascent + font.descent, 0.1);
  }

  // Pre: `rightmost` is true when no other run of the page starts further
  // right on the same line; `gridBlanks` blanks are added to the text of the
  // blanks the run begins with (see AddPage).
  void DrawRun(const TextRun& run, bool rightmost, std::size_t gridBlanks) {
    const double cell = run.cellWidth * kPointsPerDot;
    const double x0 = (sheet.left + run.x) * kPointsPerDot;
    const double baseline = (sheet.top + run.y) * kPointsPerDot + ascent * heightScale;
    cairo_set_font_face(cr.get(), Face(run.style));
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, cell / advance, heightScale);
    cairo_set_font_matrix(cr.get(), &m);
    std::u32string text = run.text;
    for (char32_t& c : text) {
      if (c == 0xA0) c = U' ';
    }
    // Blanks at the end of a line print nothing and are no text to copy.
    if (rightmost) text.erase(text.find_last_not_of(U' ') + 1);
    if (!text.empty()) DrawText(text, run.x == 0, gridBlanks, x0, cell, baseline);
    if (run.style.underline) {
      cairo_rectangle(cr.get(), x0, baseline + kUnderlineBelow * heightScale,
                      cell * static_cast<double>(run.text.size()), kUnderlineWidth * heightScale);
      cairo_fill(cr.get());
    }
  }

  // Puts each character on its cell of the grid. Text extraction (a
  // viewer's copy, pdftotext) drops blanks and guesses the gaps between
  // words, so two or more blanks, and blanks at the start of the line, are
  // given as one cluster: the PDF gets their text as it is printed.
  void DrawText(const std::u32string& text, bool lineStart, std::size_t gridBlanks, double x0,
                double cell, double baseline) {
    if (text[0] != U' ') gridBlanks = 0;
    std::string utf8;
    for (char32_t c : text) AppendUtf8(utf8, c);
    cairo_glyph_t* glyphArray = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusterArray = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr.get());
    const cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(font, x0, baseline, utf8.data(), static_cast<int>(utf8.size()), &glyphArray,
                                         &glyphCount, &clusterArray, &clusterCount, &flags);
    const CairoPtr<cairo_glyph_t> ownedGlyphs(glyphArray);
    const CairoPtr<cairo_text_cluster_t> ownedClusters(clusterArray);
    if (status != CAIRO_STATUS_SUCCESS) return;
    cairo_glyph_t* const glyphs = glyphArray;
    const cairo_text_cluster_t* const clusters = clusterArray;
    // One cluster a character: put each on its cell of the grid.
    int glyph = 0;
    for (int i = 0; i < clusterCount; ++i) {
      for (int g = 0; g < clusters[i].num_glyphs && glyph < glyphCount; ++g, ++glyph) {
        glyphs[glyph].x = x0 + i * cell;
        glyphs[glyph].y = baseline;
      }
    }
    std::vector<cairo_text_cluster_t> grouped;
    const auto count = static_cast<std::size_t>(clusterCount);
    for (std::size_t i = 0; i < count;) {
      std::size_t end = i;
      while (end < count && end < text.size() && text[end] == U' ') ++end;
      const std::size_t blanks = end - i;
      // A single leading blank is joined with the character after it.
      if (blanks == 1 && i == 0 && lineStart && end < count) ++end;
      if (blanks < 2 && end - i < 2 && !(i == 0 && gridBlanks > 0)) end = i + 1;
      cairo_text_cluster_t cluster{i == 0 ? static_cast<int>(gridBlanks) : 0, 0};
      for (std::size_t k = i; k < end; ++k) {
        cluster.num_bytes += clusters[k].num_bytes;
        cluster.num_glyphs += clusters[k].num_glyphs;
      }
      grouped.push_back(cluster);
      i = end;
    }
    utf8.insert(0, gridBlanks, ' ');
    cairo_show_text_glyphs(cr.get(), utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                           grouped.data(), static_cast<int>(grouped.size()), flags);
  }

  // Completes the PDF: what the surface still holds, and what is gathered,
  // is written to the sink here, while the sink is there, and a failure of
  // that writing counts.
  void Close() {
    cr.reset();
    for (auto& face : faces) face.reset();
    if (surface) {
      cairo_surface_finish(surface.get());
      Flush();
      if (failure == kOk && cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) failure = kDeviceWriteFault;
      surface.reset();
    }
  }
};

PdfWriter::PdfWriter(PaperSize paper, Sink sink) : impl_(std::make_unique<Impl>()) {
  impl_->sheet = SheetOf(paper);
  impl_->sink = std::move(sink);
  impl_->Open();
}

PdfWriter::~PdfWriter() { impl_->Close(); }

void PdfWriter::AddPage(const PrintedPage& page) {
  if (!impl_->cr) return;
  std::map<int, int> rightmostStart;  // line (y) -> start of its rightmost run
  std::map<std::pair<int, int>, const TextRun*> endingAt;  // (y, x) -> a run that ends there
  for (const TextRun& run : page.runs) {
    auto [at, added] = rightmostStart.emplace(run.y, run.x);
    if (!added) at->second = std::max(at->second, run.x);
    endingAt[{run.y, run.x + static_cast<int>(run.text.size()) * run.cellWidth}] = &run;
  }
  for (const TextRun& run : page.runs) {
    // A word in double width reads as its letters; the blanks after it
    // make up for the columns it covers, so that the text after it stands
    // at its column of the grid, in line with the rows below.
    std::size_t gridBlanks = 0;
    const auto wide = endingAt.find({run.y, run.x});
    if (wide != endingAt.end() && wide->second->cellWidth > run.cellWidth) {
      const TextRun& before = *wide->second;
      gridBlanks = before.text.size() * static_cast<std::size_t>(before.cellWidth - run.cellWidth) /
                   static_cast<std::size_t>(run.cellWidth);
    }
    impl_->DrawRun(run, rightmostStart[run.y] == run.x, gridBlanks);
  }
  cairo_show_page(impl_->cr.get());
  ++impl_->pages;
}

IoCode PdfWriter::Finish() {
  if (impl_->pages == 0 && impl_->cr) cairo_show_page(impl_->cr.get());
  impl_->Close();
  return impl_->failure;
}

namespace {

constexpr std::size_t kReadBlock = 8192;

}  // namespace

IoCode RunVirtualPrinter(int input, PdfDestination destination, PaperSize paper) {
  std::unique_ptr<PrinterOutput>& out = destination.file;
  PrinterStream printer(SheetOf(paper).area);
  std::unique_ptr<PdfWriter> writer;
  IoCode failure = kOk;
  // Pages wait until one of the job's glyphs is on them: a job whose text
  // reaches no page starts no command.
  std::vector<PrintedPage> waiting;
  auto sink = [&](std::string_view bytes) { return out->Write(bytes); };
  auto print = [&](std::vector<PrintedPage> pages) {
    for (const std::string& name : printer.TakeUnknown()) {
      ReportOnStandardError(std::string("Virtueller Drucker: unbekannte Steuerfolge ") + name + " (" +
                            LanguageName(printer.Language()) + ") \u00fcbergangen");
    }
    for (PrintedPage& page : pages) waiting.push_back(std::move(page));
    if (printer.Counts().glyphs == 0) return;
    for (const PrintedPage& page : waiting) {
      if (!writer) {
        if (const std::string problem = PrinterFontProblem(); !problem.empty()) {
          (void)WriteUserText(stderr, problem + "\n");
        }
        if (!out) {
          failure = destination.openLater ? destination.openLater(out) : kDeviceWriteFault;
          if (failure != kOk) return;
        }
        writer = std::make_unique<PdfWriter>(paper, sink);
      }
      writer->AddPage(page);
    }
    waiting.clear();
  };
  std::vector<char> block(kReadBlock);
  for (;;) {
    const ssize_t n = ReadSome(input, block.data(), block.size());
    if (n <= 0) break;
    printer.Feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
    if (failure == kOk) print(printer.TakePages());
  }
  printer.Finish();
  if (failure == kOk) print(printer.TakePages());
  if (failure != kOk) return failure;
  // A file always becomes a PDF; a command is not given an empty one.
  if (!writer && out) writer = std::make_unique<PdfWriter>(paper, sink);
  if (writer) failure = writer->Finish();
  const IoCode closed = out ? out->Close() : kOk;
  if (failure == kOk && closed == kOk && printer.Counts().TextLost()) {
    // Text was sent, and the commands around it kept every character of
    // it off the paper: a fault of the job, not a blank page.
    NotePrinterFault("", std::string("der Text erreicht keine Seite (gelesen als ") +
                             LanguageName(printer.Language()) +
                             "; eine Steuerfolge der Druckerdefinition verschluckt ihn)");
    return kDeviceWriteFault;
  }
  return failure != kOk ? failure : closed;
}

}  // namespace qz::platform
