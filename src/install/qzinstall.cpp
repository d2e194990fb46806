// INSTALL: copies the product from its medium onto a hard disk.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "install/inst.h"
#include "platform/host/frame/drive_root.h"
#include "platform/host/frame/host.h"
#include "platform/host/sys/host_path.h"
#include "platform/host/frame/program.h"
#include "platform/term/terminal.h"

namespace {

// The --help text around the options and the settings.
constexpr std::string_view kAbout =
    "Aufruf: qzinstall [--medium=PFAD] [Parameter]\n"
    "        qzinstall --help | --version\n"
    "Kopiert das Produkt von seiner Diskette (dem aktuellen Verzeichnis auf Laufwerk\n"
    "A: oder B:) auf eine Festplatte C: bis F:, in ein Verzeichnis, das der Benutzer\n"
    "\u00e4ndern kann (vorgeschlagen KALKULO), mit einer Ebene von Unterverzeichnissen,\n"
    "und schreibt KALKULO.BAT in die Wurzel der Festplatte, wenn dort keine ist.\n"
    "Tasten: Auf, Ab und Enter im Men\u00fc, Esc zur\u00fcck; Strg-C bricht das Kopieren ab.\n"
    "Eine Datei im Ziel, die anders ist als die des Datentr\u00e4gers, wird vor dem\n"
    "Ersetzen in KALKULO.001 (oder .002 ...) neben dem Ziel aufbewahrt.\n"
    "\n"
    "  --medium=PFAD, --medium PFAD  (vor den Parametern) A: ist PFAD, und die\n"
    "        Installation beginnt auf A:\\: ein Verzeichnis, ein Diskettenabbild\n"
    "        (DISK1.IMG), ein CD-Abbild (ISO) oder ein Archiv (ZIP, LZH, 7Z, TAR,\n"
    "        TAR.GZ ...), schreibgesch\u00fctzt gelesen; gilt vor QZ_DRIVE_A\n"
    "\n"
    "Parameter:\n"
    "  /Vm  einfarbig    /Vc  farbig    /Va  automatisch\n"
    "  /C+, /C-, /B+, /B-  angenommen, \u00e4ndern nichts Sichtbares\n"
    "\n";
// Printed after the options in the help text. The exit codes in its last lines repeat what the
// code does elsewhere, such as the 1 from MediumFails, so a change there has to be made here too.
constexpr std::string_view kNotes =
    "Beispiele:\n"
    "  QZ_DRIVE_A=/media/diskette QZ_DRIVE_C=~/dos/c qzinstall  (in /media/diskette)\n"
    "  QZ_DRIVE_C=~/dos/c qzinstall --medium=/media/cdrom/QZ\n"
    "  QZ_DRIVE_C=~/dos/c qzinstall --medium=~/Downloads/DISK1.IMG\n"
    "  QZ_DRIVE_C=~/dos/c qzinstall --medium ~/Downloads/qz.iso\n"
    "  QZ_DRIVE_C=~/dos/c qzinstall --medium=qz-disketten.zip\n"
    "Ende mit 0; ohne Terminal oder mit einem unbrauchbaren --medium mit 1,\n"
    "nach Strg-C au\u00dferhalb des Kopierens mit 130.\n";

// Runs before the console is set up, so the message goes out as plain text. It never returns,
// which lets TakeMedium go on after each check without a return of its own.
[[noreturn]] void MediumFails(const std::string& what) {
  qz::platform::ReportOnStandardError("qzinstall: --medium: " + what);
  std::exit(1);
}

// Takes --medium=PATH or --medium PATH off the front of the command line:
// A: becomes that folder or medium file, the installer starts on A:\.
void TakeMedium(std::vector<char*>& args) {
  // Only args[1] is looked at, so the option counts only ahead of the parameters.
  if (args.size() < 2) return;
  const std::string_view first = args[1];
  std::string path;
  if (first.rfind("--medium=", 0) == 0) {
    path = std::string(first.substr(9));
    args.erase(args.begin() + 1);
  } else if (first == "--medium") {
    if (args.size() < 3) MediumFails("der Pfad fehlt");
    path = args[2];
    // Option and path both go: {qzinstall, --medium, /m, /Vc} becomes {qzinstall, /Vc}.
    args.erase(args.begin() + 1, args.begin() + 3);
  } else {
    return;
  }
  // Catches "--medium=" with nothing behind it, which would otherwise be joined to the current
  // directory below.
  if (path.empty()) MediumFails("der Pfad fehlt");
  // "~/" as the shell would have made it, for --medium=~/...
  if (const char* home = std::getenv("HOME"); home != nullptr && (path == "~" || path.rfind("~/", 0) == 0)) {
    // Dropping just the tilde keeps the slash: with HOME=/home/u, "~/d.img" becomes
    // "/home/u/d.img". A form like "~name/x" is left as it is.
    path = home + path.substr(1);
  }
  // Has to follow the tilde step, or "~/x" would be taken for a relative path.
  if (path[0] != '/') path = qz::platform::JoinHostPath(qz::platform::HostCwd(), path);
  // The same test as for a drive setting: a folder or a medium file.
  const qz::platform::DriveRoot checked = qz::platform::CheckDriveRoot(path);
  if (!checked.usable) MediumFails(checked.why);
  qz::platform::SetStartMedium(checked.root);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Works on a copy of the arguments before ProgramInit gets them, so that --medium is not among
  // the parameters it receives. The closing null is added afterwards because TakeMedium goes by
  // args.size().
  TakeMedium(args);
  args.push_back(nullptr);
  // The count leaves out the closing null, as argc does.
  qz::platform::ProgramInit(static_cast<int>(args.size()) - 1, args.data());
  qz::platform::TakeGnuOptions("qzinstall", kAbout, kNotes);
  // Needed before InstMain: the first use of the console opens its device, and without one the
  // program ends with 1.
  qz::platform::UseTerminalConsole();
  qz::InstMain();
}
