// The library's error table and its interactive error report.
#include <array>
#include <cstdio>
#include <utility>

#include "platform/console/print_console.h"
#include "platform/host/frame/program.h"
#include "tex/tex_internal.h"

namespace qz {

namespace {

// The messages are English: the library's own wording.
constexpr std::array<std::pair<int, const char*>, 33> kMessages{{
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
}};

}  // namespace

// Searches the table from the front, so its order does not matter. A code without an entry, such
// as -11, gets the fallback text, while 0 gives an empty one.
std::string TexErrorText(int code) {
  for (const auto& [c, text] : kMessages) {
    if (c == code) return text;
  }
  return "Unknown error message code";
}

// TexSetError calls this when reporting is on and no other hook is set. It returns only if the
// user chooses to continue.
void TexErrorReport() {
  tex_detail::TexState& t = tex_detail::Tex();
  char number[8];
  // Padded to three places, so code 2 prints as "ERROR  2 in TEX" and -10 as "ERROR-10 in TEX".
  std::snprintf(number, sizeof number, "%3d", t.errorCode);
  platform::ConWriteLine("");
  platform::ConBell();
  platform::ConWriteLine("ERROR" + std::string(number) + " in TEX: " + TexErrorText(t.errorCode));
  platform::ConWrite("C)ontinue or B)reak? ");
  char key;
  // Input that has ended answers Break: no key would ever come.
  do {
    key = platform::ConReadKey('B');
  } while (key != 'B' && key != 'b' && key != 'C' && key != 'c');
  platform::ConWriteLine("");
  // Cleared before TexDone, because TexClose does nothing while a positive code is pending and the
  // files would not be closed in the regular way. After Continue, TexResult therefore returns 0
  // for an error already reported here.
  t.errorCode = 0;
  if (key == 'B' || key == 'b') {
    // The library gives up its files and heap blocks before the program ends.
    TexDone();
    platform::ProgramExit(0);
  }
}

}  // namespace qz
