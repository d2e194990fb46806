// QZPRINT: prints calculation sheets as blank forms.
#include "common/paths.h"
#include "common/str.h"
#include "platform/console/print_console.h"
#include "platform/host/program.h"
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

}  // namespace

int main(int argc, char** argv) {
  qz::platform::ProgramInit(argc, argv);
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
