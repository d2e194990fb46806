// QZPRINT: prints calculation sheets as blank forms.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/paths.h"
#include "common/str.h"
#include "platform/console/print_console.h"
#include "platform/host/frame/program.h"
#include "platform/host/text/user_text.h"
#include "print/dt_format.h"
#include "print/hdr.h"
#include "print/prn.h"
#include "print/qzp.h"
#include "print/sheet.h"
#include "tex/mem_file.h"
#include "tex/tex.h"

namespace {

void WriteBanner() {
  qz::platform::ConWriteLine("QZPRINT  Version 1.0  -  Rechenbl\x84tter als Formulare drucken");
  qz::platform::ConWriteLine("Copyright (c) 2026 Die Entwickler der QZ-Begleitprogramme");
}

// The --help text around the options and the settings.
constexpr std::string_view kAbout =
    "Aufruf: qzprint RECHENBLATT\n"
    "        qzprint --help | --version\n"
    "Druckt Rechenbl\u00e4tter (.KLK) als leere Formulare, jedes auf einer eigenen Seite,\n"
    "mit der Druckerdefinition QZ.PDF und der Kopfdatei QZ.HDF des aktuellen\n"
    "Verzeichnisses; die Texte kommen aus QZ.TEX. RECHENBLATT ist ein Name oder ein\n"
    "Muster mit * und ? (f\u00fcr die Shell in Anf\u00fchrungszeichen, ebenso ein DOS-Pfad\n"
    "wie 'VORLAGEN\\*'); ohne Endung gilt .KLK. Ein Pfad dieses Rechners geht auch:\n"
    "qzprint \"$PWD/*\", qzprint ~/kalkulo/HAUSHALT.KLK.\n"
    "Ein Tastendruck w\u00e4hrend des Drucks fragt \"Weiter drucken (J/N)?\".\n"
    "\n";
// The 1 named here is kQzpPrinterFailed, so the text and that constant must change together.
constexpr std::string_view kNotes =
    "Ende mit 0; mit 1, wenn der Drucker nicht alles angenommen hat (eine Zeile auf\n"
    "der Standardfehlerausgabe nennt Schnittstelle, Ziel und Grund); ein Lesefehler\n"
    "in einem Rechenblatt endet mit \"Laufzeitfehler\" und der DOS-Fehlernummer.\n"
    "Beispiel: QZ_DRIVE_C=~/kalkulo QZ_LPT1='|lp -d laser -o raw' qzprint '*'\n";

// No DOS name begins with two dashes: such an argument is an option the
// program does not have (a typo of --help), a usage error that prints
// nothing, as GNU programs end on one.
void TakeMistypedOption() {
  for (int i = 1; i <= qz::platform::ParamCount(); ++i) {
    const std::string arg = qz::platform::ParamStr(i);
    if (arg.rfind("--", 0) != 0) continue;
    qz::platform::ReportOnStandardError("qzprint: unbekannte Option \"" + arg + "\"");
    qz::platform::ReportOnStandardError("Aufruf: qzprint RECHENBLATT | --help | --version");
    qz::platform::ProgramExit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qz::platform::ProgramInit(argc, argv);
  qz::platform::TakeGnuOptions("qzprint", kAbout, kNotes);
  TakeMistypedOption();
  qz::platform::ConInit();
  // Start-up of the units, lower layers first.
  qz::PathInit(qz::platform::kAttrAny);
  qz::StrInit();
  qz::MemFileInit();
  qz::TexStart();
  qz::DtInit();
  qz::PrnInit();
  qz::HdrInit();
  qz::SheetInit();
  qz::QzpInit();

  WriteBanner();
  qz::QzpMain();
  qz::platform::ProgramExit(0);
}
