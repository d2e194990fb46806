// The laser printer side of the virtual printer: the text part of PCL 5
// that printer definitions use (reset, stroke weight, italic, underline,
// pitch, line spacing, page length and margins, symbol sets, cursor
// positions), laid out on the same pages of styled text as the dot-matrix
// commands. Pure: no fonts, no files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/escp_interpreter.h"

namespace qz::platform {

// Whether byte `c` belongs to a PCL command's value field ("12", "+1.5").
bool PclValueByte(unsigned char c);

// A state machine fed chunk by chunk, like EscpInterpreter.
class PclInterpreter {
 public:
  explicit PclInterpreter(PrintArea area = {});

  void Feed(std::string_view bytes);
  // The stream has ended: the page being printed is complete if anything is
  // on it.
  void Finish();
  std::vector<PrintedPage> TakePages();
  std::vector<std::string> TakeUnknown() { return unknown_.Take(); }
  const JobCounts& Counts() const { return counts_; }

  enum class SymbolSet { kPc8, kRoman8, kLatin1, kAscii };

 private:
  enum class Mode { kText, kEscape, kParameter, kData, kTransparent, kJobLine };

  void Byte(unsigned char c);
  void Control(unsigned char c);
  void TwoByteCommand(unsigned char c);
  void ParameterByte(unsigned char c);
  // Runs one parameter of the sequence being read (its letter in upper case).
  void Parameter(unsigned char command);
  void Print(unsigned char c);
  void Reset();
  void CarriageReturn();
  void LineFeed(int dots);
  void EndPage();
  int PageBottom() const;

  PrintArea area_;
  Mode mode_ = Mode::kText;
  std::string seq_;           // the parameterised sequence so far
  unsigned char family_ = 0;  // its parameterised character: & ( ) * %
  unsigned char group_ = 0;   // its group character, 0 when it has none
  std::string value_;         // the value field being read
  std::size_t dataLeft_ = 0;  // binary data or transparent text to come
  bool transparent_ = false;  // the data is text printed as it is
  std::string jobLine_;       // the start of a line after a job start

  // Settings, as ESC E leaves them.
  int hmi_ = kPicaWidth;     // the width of a character cell
  int vmi_ = kSixthInch;     // the line spacing
  int pageLength_ = 0;
  int topMargin_ = 0;
  int textLength_ = 0;
  bool perforationSkip_ = true;
  int leftMargin_ = 0;
  int rightMargin_ = 0;
  bool bold_ = false;
  bool italic_ = false;
  bool underline_ = false;
  bool wrap_ = false;        // end-of-line wrap, off on a laser printer
  int lineTermination_ = 0;  // ESC &k#G
  int unitsPerInch_ = 300;   // of ESC *p
  SymbolSet symbols_ = SymbolSet::kPc8;
  std::vector<std::pair<int, int>> pushed_;  // ESC &f0S positions

  int x_ = 0;
  int y_ = 0;
  PrintedPage page_;
  std::vector<PrintedPage> done_;
  JobCounts counts_;
  UnknownCommands unknown_;
};

// The glyph of a byte in a symbol set, or 0 where the set has none.
char32_t PclGlyph(unsigned char c, PclInterpreter::SymbolSet set);

}  // namespace qz::platform
