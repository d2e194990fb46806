#include "platform/printer/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/host/cp437.h"
#include "platform/host/sys_io.h"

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

}  // namespace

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
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::array<cairo_font_face_t*, 4> faces{};  // regular, bold, italic, bold italic
  double heightScale = 0;   // font size (em) that gives the glyph line height
  double advance = 0;       // advance of a character at size 1
  double ascent = 0;        // at size 1
  int pages = 0;

  static cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* impl = static_cast<Impl*>(closure);
    if (impl->failure != kOk) return CAIRO_STATUS_WRITE_ERROR;
    impl->failure = impl->sink(std::string_view(reinterpret_cast<const char*>(data), length));
    return impl->failure == kOk ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }

  cairo_font_face_t* Face(const TextStyle& style) const {
    return faces[(style.bold ? 1u : 0u) + (style.italic ? 2u : 0u)];
  }

  void Open() {
    surface = cairo_pdf_surface_create_for_stream(WriteToSink, this, sheet.widthPoints,
                                                  sheet.heightPoints);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "QZ virtual printer");
    cr = cairo_create(surface);
    for (unsigned i = 0; i < faces.size(); ++i) {
      faces[i] = cairo_toy_font_face_create(
          kPrinterFont, (i & 2u) != 0 ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
          (i & 1u) != 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    cairo_set_font_face(cr, faces[0]);
    cairo_set_font_size(cr, 1.0);
    cairo_font_extents_t font{};
    cairo_font_extents(cr, &font);
    cairo_text_extents_t zero{};
    cairo_text_extents(cr, "0", &zero);
    ascent = font.ascent;
    advance = zero.x_advance > 0 ? zero.x_advance : 0.6;
    heightScale = kGlyphLineHeight / std::max(font.ascent + font.descent, 0.1);
  }

  void DrawRun(const TextRun& run) {
    const double cell = run.cellWidth * kPointsPerDot;
    const double x0 = (sheet.left + run.x) * kPointsPerDot;
    const double baseline = (sheet.top + run.y) * kPointsPerDot + ascent * heightScale;
    cairo_set_font_face(cr, Face(run.style));
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, cell / advance, heightScale);
    cairo_set_font_matrix(cr, &m);
    std::string utf8;
    for (char32_t c : run.text) AppendUtf8(utf8, c == 0xA0 ? U' ' : c);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    if (cairo_scaled_font_text_to_glyphs(font, x0, baseline, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &glyphCount, &clusters, &clusterCount,
                                         &flags) == CAIRO_STATUS_SUCCESS) {
      // One cluster a character: put each on its cell of the grid.
      int glyph = 0;
      for (int i = 0; i < clusterCount; ++i) {
        for (int g = 0; g < clusters[i].num_glyphs && glyph < glyphCount; ++g, ++glyph) {
          glyphs[glyph].x = x0 + i * cell;
          glyphs[glyph].y = baseline;
        }
      }
      cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                             clusters, clusterCount, flags);
      cairo_glyph_free(glyphs);
      cairo_text_cluster_free(clusters);
    }
    if (run.style.underline) {
      cairo_rectangle(cr, x0, baseline + kUnderlineBelow * heightScale,
                      cell * static_cast<double>(run.text.size()), kUnderlineWidth * heightScale);
      cairo_fill(cr);
    }
  }

  void Close() {
    if (cr != nullptr) cairo_destroy(cr);
    cr = nullptr;
    for (auto*& face : faces) {
      if (face != nullptr) cairo_font_face_destroy(face);
      face = nullptr;
    }
    if (surface != nullptr) {
      cairo_surface_finish(surface);
      if (failure == kOk && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        failure = kDeviceWriteFault;
      }
      cairo_surface_destroy(surface);
    }
    surface = nullptr;
  }
};

PdfWriter::PdfWriter(PaperSize paper, Sink sink) : impl_(std::make_unique<Impl>()) {
  impl_->sheet = SheetOf(paper);
  impl_->sink = std::move(sink);
  impl_->Open();
}

PdfWriter::~PdfWriter() { impl_->Close(); }

void PdfWriter::AddPage(const PrintedPage& page) {
  if (impl_->cr == nullptr) return;
  for (const TextRun& run : page.runs) impl_->DrawRun(run);
  cairo_show_page(impl_->cr);
  ++impl_->pages;
}

IoCode PdfWriter::Finish() {
  if (impl_->pages == 0 && impl_->cr != nullptr) cairo_show_page(impl_->cr);
  impl_->Close();
  return impl_->failure;
}

namespace {

constexpr std::size_t kReadBlock = 8192;

}  // namespace

IoCode RunVirtualPrinter(int input, PdfDestination destination, PaperSize paper) {
  std::unique_ptr<PrinterOutput>& out = destination.file;
  EscpInterpreter printer(SheetOf(paper).area);
  std::unique_ptr<PdfWriter> writer;
  IoCode failure = kOk;
  auto sink = [&](std::string_view bytes) { return out->Write(bytes); };
  auto print = [&](const std::vector<PrintedPage>& pages) {
    for (const PrintedPage& page : pages) {
      if (!writer) {
        if (!out) {
          failure = destination.openLater ? destination.openLater(out) : kDeviceWriteFault;
          if (failure != kOk) return;
        }
        writer = std::make_unique<PdfWriter>(paper, sink);
      }
      writer->AddPage(page);
    }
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
  return failure != kOk ? failure : closed;
}

}  // namespace qz::platform
