#include "print/qzp_texts.h"

#include <array>
#include <string>

#include "print/dt_format.h"
#include "print/qzp.h"
#include "tex/tex.h"

namespace qz {
namespace {

// Text numbers of the first of each run of lines in QZ.TEX.
constexpr int kMessagesText = 391;
constexpr int kDateNamesText = 360;
constexpr int kFileNamesText = 18;

// Reads consecutive texts over `names`. A failed read leaves its line as
// it was and blocks every later read (the error waits unfetched), so the
// names read before it replace the ones in force and the rest stay.
template <std::size_t N>
std::array<std::string, N> ReadNames(std::array<std::string, N> names) {
  for (std::string& name : names) TexReadLine(name);
  return names;
}

// The reads run one after the other without looking at the result: a
// selection beyond the end of a short file fails and the reads go on from
// the current text.
void ReadTexts() {
  TexSelectText(kMessagesText);
  for (std::string& message : qzpMessages) TexReadLine(message);

  TexSelectText(kDateNamesText);
  DtSetWeekdayNames(ReadNames(DtWeekdayNames()));
  DtSetMonthNames(ReadNames(DtMonthNames()));

  TexSelectText(kFileNamesText);
  // An empty line gives an empty name: the printer unit then reads no
  // definition, and no header is printed.
  TexReadLine(qzpDefinitionFile);
  TexReadLine(qzpHeaderFile);
}

}  // namespace

void QzpReadStartupTexts() {
  TexReportOff();
  TexInit();
  if (TexResult() == 0) {
    std::int16_t fileNumber = 0;
    TexOpen(kQzpTextFile, fileNumber);
    if (TexResult() == 0) ReadTexts();
  }
  // The library's memory goes back before any sheet is loaded.
  TexDone();
}

}  // namespace qz
