// ZEIGTEXT: shows a text file full-screen.
#include <string_view>

#include "platform/host/frame/program.h"
#include "platform/term/terminal.h"
#include "viewer/view.h"

namespace {

// The --help text around the options and the settings.
constexpr std::string_view kAbout =
    "Aufruf: zeigtext [Parameter] [DATEINAME] [Parameter]\n"
    "        zeigtext --help | --version\n"
    "Zeigt eine Textdatei (ohne Namen ZEIGTEXT.TEX des aktuellen Verzeichnisses)\n"
    "bildschirmf\u00fcllend im Terminal: Auf, Ab eine Zeile, Bild auf, Bild ab 22 Zeilen,\n"
    "Pos1, Ende die erste und die letzte Seite, Esc oder Enter beendet.\n"
    "DATEINAME ist ein DOS-Name (C:\\TEXTE\\BRIEF.TXT) oder ein Pfad dieses Rechners\n"
    "(/home/anna/brief.txt, ~/brief.txt).\n"
    "\n"
    "Parameter (gro\u00df oder klein, vor oder nach dem Namen):\n"
    "  /Vm  einfarbig (fett, unterstrichen, invers)\n"
    "  /Vc  farbig\n"
    "  /Va  automatisch (farbig, au\u00dfer ohne Farben im Terminal oder mit NO_COLOR)\n"
    "  /C+, /C-, /B+, /B-  angenommen, \u00e4ndern nichts Sichtbares\n"
    "\n";
// The 0 also covers reported errors: ViewFail and ViewUsage both end through ProgramExit(0), so a
// file that is not found gives the same exit code as Esc.
constexpr std::string_view kNotes =
    "Ende mit 0; ohne Terminal mit 1, nach Strg-C mit 130.\n";

}  // namespace

int main(int argc, char** argv) {
  qz::platform::ProgramInit(argc, argv);
  qz::platform::TakeGnuOptions("zeigtext", kAbout, kNotes);
  // Has to come before ViewMain, which clears the screen and writes the banner before it even
  // looks at the arguments.
  qz::platform::UseTerminalConsole();
  // Sets the default name, which ViewParseArgs replaces only if a name is given, and clears
  // viewTexInited, which ViewCleanup tests before calling TexDone.
  qz::ViewInit();
  qz::ViewMain();
  // Reached only after Enter or Esc.
  qz::platform::ProgramExit(0);
}
