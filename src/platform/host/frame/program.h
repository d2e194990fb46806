// The program's frame: its command line, its end, and the run-time error
// report with which it ends on a fatal file error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/host/codes/dos_error.h"

namespace qz::platform {

// Opens standard input, output and error on /dev/null where they are
// closed, installs the signal regime (signal_regime.h), takes the command
// line (arguments converted to code page 437) and builds the host context
// (the environment, then the settings files). When no drive holds the
// host's current directory, a line saying which letter it became goes to
// standard error when the program ends (after the full screen). Call once
// at the start of main, before anything else is opened.
void ProgramInit(int argc, char** argv);

// Before ProgramInit: drive A: is host folder or medium file `hostPath`
// (absolute), whatever QZ_DRIVE_A and the settings files say, and the
// program starts on A:\.
void SetStartMedium(std::string hostPath);

// The GNU options, taken only as the first argument (a DOS name cannot
// begin with two dashes): "--help" writes `about` (the usage and what the
// program does), these two options, the settings, `notes` and where the
// manual page is; "--version" the program's name, the version of the set
// (the build's project version), the copyright and the licence. Both on
// standard output, and the program ends with exit code 0, or with 2 and a
// line on standard error when standard output cannot take the text (a full
// disk, a closed pipe). Every other command line is left as it is. Texts
// are UTF-8.
void TakeGnuOptions(std::string_view program, std::string_view about, std::string_view notes);

int ParamCount();
// Argument i (1 = the first); empty when there is none.
std::string ParamStr(int i);

// Whether argument i stands for a host entry where a DOS path is
// expected: it begins with "/" or "~/" (the home folder) and names an
// existing host file or folder, or, with `pattern`, ends in a name with
// "*" or "?" after an existing host folder. `dosPath` is then the DOS path
// of that entry (DriveMap::DosPathOfHost, the pattern's name as written);
// a folder that no drive held has become a drive of its own, and a line on
// standard error names it when the program ends. The caller decides first
// what is one of its switches.
bool ParamHostPath(int i, bool pattern, std::string& dosPath);

// Registers an action to run when the program ends by any of its own ways
// (ProgramExit, RunError, a return from main); they run last-in first-out.
void AtProgramExit(std::function<void()> action);

// When the drive of `dosPath` is not mapped, the line that names its setting
// and why ("QZ_DRIVE_A ist nicht gesetzt", or what is wrong with its value)
// goes to standard error after what the program has written: at once, or,
// while the full-screen console is in use, once the program has ended and
// the terminal is restored. `addition` (host text) follows the line.
void HintUnmappedDrive(std::string_view dosPath, std::string_view addition = {});

// A line for standard error (host text) at once, or, while the full-screen
// console is in use, once the terminal is restored; a line already waiting
// is not added twice.
void HintAfterScreen(const std::string& line);

// Runs the exit actions, flushes the standard streams and ends the process.
[[noreturn]] void ProgramExit(int code);

// Output that a unit gathers to send in fewer writes (the printer's): the
// unit names the function that sends it, and the console calls it before
// it shows anything or waits for a key, as every end of the program's own
// does before it ends, so that the gathered bytes are out first.
void SetGatheredOutput(void (*send)());
void SendGatheredOutput();

// Ends the program on a fatal I/O error: a German report on standard error
// naming the file and the error, exit code = the DOS error number.
[[noreturn]] void RunError(IoCode code, std::string_view dosFileName);

// Where the run-time error report goes besides standard error: a console
// that shows the full screen registers itself here. The hook shows
// `report` (code page 437) and answers whether standard error should get
// it as well.
using RunErrorHook = bool (*)(std::string_view report);
void SetRunErrorHook(RunErrorHook hook);

// How the program frame learns of a full screen that a console shows:
// whether it is shown, and ending it (the terminal restored). The console
// registers them, so that lines for standard error can wait for the end.
struct FullScreenHooks {
  bool (*shown)() = nullptr;
  void (*end)() = nullptr;
};
void SetFullScreenHooks(FullScreenHooks hooks);

// The German wording of a DOS I/O code, for reports.
std::string DosErrorText(IoCode code);

}  // namespace qz::platform
