// INSTALL: copies the product from its medium onto a hard disk.
#include <string_view>

#include "install/inst.h"
#include "platform/host/program.h"
#include "platform/term/terminal.h"

namespace {

// The --help text around the options and the settings.
constexpr std::string_view kAbout =
    "Aufruf: qzinstall [Parameter]\n"
    "        qzinstall --help | --version\n"
    "Kopiert das Produkt von seiner Diskette (dem aktuellen Verzeichnis auf Laufwerk\n"
    "A: oder B:) auf eine Festplatte C: bis F:, in ein Verzeichnis, das der Benutzer\n"
    "\u00e4ndern kann (vorgeschlagen KALKULO), mit einer Ebene von Unterverzeichnissen,\n"
    "und schreibt KALKULO.BAT in die Wurzel der Festplatte, wenn dort keine ist.\n"
    "Tasten: Auf, Ab und Enter im Men\u00fc, Esc zur\u00fcck; Strg-C bricht das Kopieren ab.\n"
    "\n"
    "Parameter:\n"
    "  /Vm  einfarbig    /Vc  farbig    /Va  automatisch\n"
    "  /C+, /C-, /B+, /B-  angenommen, \u00e4ndern nichts Sichtbares\n"
    "\n";
constexpr std::string_view kNotes =
    "Beispiel (im Verzeichnis /media/diskette):\n"
    "  QZ_DRIVE_A=/media/diskette QZ_DRIVE_C=~/dos/c qzinstall\n"
    "Ende mit 0; ohne Terminal mit 1, nach Strg-C au\u00dferhalb des Kopierens mit 130.\n";

}  // namespace

int main(int argc, char** argv) {
  qz::platform::ProgramInit(argc, argv);
  qz::platform::TakeGnuOptions("qzinstall", kAbout, kNotes);
  qz::platform::UseTerminalConsole();
  qz::InstMain();
}
