// The virtual dot-matrix printer behind the PDF ports: it takes the bytes a
// run sends to an Epson-compatible printer (text in code page 437 with the
// control codes and ESC sequences of that command set) and lays them out as
// pages of styled text on a fixed character grid. Pure: no fonts, no files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::platform {

// Every position and size is counted in 1/360 inch, the finest unit of the
// command set, so that each pitch (10, 12, 15, 17.1, 20 cpi) and each line
// spacing (1/6, 1/8, n/180 inch ...) is a whole number.
inline constexpr int kDotsPerInch = 360;
inline constexpr int kPicaWidth = 36;     // 10 characters per inch
inline constexpr int kEliteWidth = 30;    // 12 characters per inch
inline constexpr int kMicronWidth = 24;   // 15 characters per inch
inline constexpr int kSixthInch = 60;     // default line spacing
inline constexpr int kEighthInch = 45;

struct TextStyle {
  bool bold = false;  // emphasised or double-strike
  bool italic = false;
  bool underline = false;
  bool operator==(const TextStyle&) const = default;
};

// Characters printed side by side in one style: character i fills the cell
// that starts at x + i * cellWidth.
struct TextRun {
  int x = 0;  // from the leftmost print position
  int y = 0;  // top of the line, from the top of the form
  int cellWidth = kPicaWidth;  // double width included
  TextStyle style;
  std::u32string text;  // Unicode glyphs
  bool operator==(const TextRun&) const = default;
};

struct PrintedPage {
  std::vector<TextRun> runs;
  bool operator==(const PrintedPage&) const = default;
};

// What a job sent as text and what of it reached a page: the bytes that a
// printer would print (outside the commands, blanks not counted) and the
// glyphs drawn. Text sent with no glyph drawn is a job whose commands keep
// it off the paper, a fault of the job rather than a blank page.
struct JobCounts {
  long textBytes = 0;
  long glyphs = 0;
  bool TextLost() const { return textBytes > 0 && glyphs == 0; }
};

// Puts one glyph into its cell of `page`, joined with the run it continues.
void PutGlyph(PrintedPage& page, int x, int y, int cellWidth, TextStyle style, char32_t glyph);

// A command as a user reads it in a printer definition: "ESC" and its
// bytes, printable ASCII as it is, every other byte as its number in
// angle brackets ("ESC &k2S", "ESC <200>").
std::string SequenceName(std::string_view seq);

// The names of the commands a reader does not know, each once per job.
class UnknownCommands {
 public:
  // Records `seq` under `key` (the command without its values); true the
  // first time.
  void Note(std::string_view key, std::string_view seq);
  // The names recorded since the last call.
  std::vector<std::string> Take();

 private:
  std::vector<std::string> seen_;
  std::vector<std::string> fresh_;
};

// The part of the sheet the printer can print on.
struct PrintArea {
  int width = 80 * kPicaWidth;  // the right margin before ESC Q
  int height = 66 * kSixthInch;  // a page ends at the latest here
};

// A state machine fed chunk by chunk, so that a sequence split across two
// sends is read as if it had come in one.
class EscpInterpreter {
 public:
  explicit EscpInterpreter(PrintArea area = {});

  void Feed(std::string_view bytes);
  // The stream has ended: the page being printed is complete if anything is
  // on it (a form feed after the last sheet leaves no empty page behind).
  void Finish();
  // The pages completed so far, handed over once.
  std::vector<PrintedPage> TakePages();
  // The commands it did not know since the last call, each once a job.
  std::vector<std::string> TakeUnknown() { return unknown_.Take(); }
  const JobCounts& Counts() const { return counts_; }

 private:
  enum class Mode { kText, kEscape, kSkip, kToNul, kUserChars, kRle };

  void Byte(unsigned char c);
  void Control(unsigned char c);
  void Escape();  // runs the command collected in seq_
  void Print(unsigned char c);
  void Reset();
  void LineFeed(int dots);
  void EndPage();
  int CharWidth() const;
  int PitchWidth() const;
  int PageLength() const;

  PrintArea area_;
  Mode mode_ = Mode::kText;
  std::string seq_;         // the ESC sequence being collected
  std::size_t skip_ = 0;    // data bytes still to skip
  int nulValues_ = 0;       // values read of a NUL-ended list
  int lastValue_ = -1;      // the list's previous value (tab stops rise)
  int userChars_ = 0;       // characters still to come of a user-defined set
  std::string userHeader_;  // their three-byte header
  std::size_t rleLeft_ = 0;  // decoded raster bytes still to come

  // Printer settings, as ESC @ leaves them.
  int pitch_ = kPicaWidth;
  bool ibmElite_ = false;  // 12 cpi by IBM's ESC :, which DC2 ends
  bool condensed_ = false;
  bool doubleWidth_ = false;
  bool lineDoubleWidth_ = false;  // SO: until the line ends
  bool emphasised_ = false;
  bool doubleStrike_ = false;
  bool italic_ = false;
  bool underline_ = false;
  int lineSpacing_ = kSixthInch;
  int pageLength_ = 0;  // 0: as far as the sheet goes
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  int charset_ = 0;  // international character set of ESC R
  std::vector<int> tabs_;  // from the left margin

  int x_ = 0;
  int y_ = 0;
  PrintedPage page_;
  std::vector<PrintedPage> done_;
  JobCounts counts_;
  UnknownCommands unknown_;
};

// The pages that a whole stream prints.
std::vector<PrintedPage> InterpretPrinterStream(std::string_view bytes, PrintArea area = {});

}  // namespace qz::platform
