// A tiny full-screen program for the terminal tests: draws a frame with
// glyphs and colours, shows each key it reads, and ends on Esc; 'f'
// edits a line in a field, 'h' hides the cursor, 'u' and 'U' write on
// the last row and blank it.
//   console_probe [/Vm | /Vc] [PIDFILE]
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <string>

#include "common/str.h"
#include "platform/console/console.h"
#include "platform/host/frame/program.h"
#include "platform/term/terminal.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/video.h"
#include "screen/viewport.h"

namespace {

volatile std::sig_atomic_t gBreak = 0;
void OnBreak() { gBreak = 1; }

void DrawFrame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t attr) {
  qz::VidPutChar(x1, y1, attr, 0xC9);
  qz::VidPutChar(x2, y1, attr, 0xBB);
  qz::VidPutChar(x1, y2, attr, 0xC8);
  qz::VidPutChar(x2, y2, attr, 0xBC);
  qz::VidFill(x1 + 1, y1, x2 - 1, y1, attr, 0xCD);
  qz::VidFill(x1 + 1, y2, x2 - 1, y2, attr, 0xCD);
  qz::VidFill(x1, y1 + 1, x1, y2 - 1, attr, 0xBA);
  qz::VidFill(x2, y1 + 1, x2, y2 - 1, attr, 0xBA);
}

}  // namespace

int main(int argc, char** argv) {
  namespace pf = qz::platform;
  pf::ProgramInit(argc, argv);
  pf::UseTerminalConsole();
  qz::StrInit();
  qz::KeyInit();
  qz::AdapterInit();
  qz::VportInit();
  qz::VidInit(0);
  qz::EditInit();
  for (int i = 1; i <= pf::ParamCount(); ++i) {
    std::string a = pf::ParamStr(i);
    for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (a == "/VM") {
      qz::VidInit(7);
    } else if (a == "/VC") {
      qz::VidInit(3);
    } else {
      // The process id for the test's signals, renamed into place whole.
      const std::string part = std::string(argv[i]) + ".part";
      if (FILE* f = std::fopen(part.c_str(), "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
        if (std::fclose(f) == 0) std::rename(part.c_str(), argv[i]);
      }
    }
  }
  qz::VidClearScreen();
  pf::ConsoleWriteLine("PROBE - Konsole V 1.0");
  const std::uint8_t frame = static_cast<std::uint8_t>(qz::vidColour ? qz::vidYellow + qz::vidBlueBack : qz::vidHigh);
  DrawFrame(10, 5, 40, 9, frame);
  qz::VidFill(11, 6, 39, 8, frame, ' ');
  qz::VidWrite(12, 7, frame, "Gr\x81\xE1" "e \x84\x94\x81 \x10\x1E");
  qz::VidWrite(1, 11, qz::vidReverse, "Umgekehrt");
  qz::VidSetCursorKind(2);
  qz::VidGotoXY(5, 20);
  bool broke = false;
  std::string fieldText = "eins zwei  drei";
  std::uint16_t fieldState = 0;
  for (;;) {
    std::uint8_t code = 0;
    const std::int16_t kind = qz::KeyRead(code);
    if (gBreak && !broke) {
      broke = true;
      qz::VidWrite(1, 14, qz::vidNormal, "Break!");
    }
    if (kind == 0) continue;
    const std::string shown = "Taste " + std::to_string(kind) + " " + std::to_string(code) + "    ";
    qz::VidWrite(1, 12, qz::vidNormal, shown);
    if (kind == 1 && code == 27) break;
    if (kind == 1 && code == 'b') {
      pf::BreakInstall(OnBreak);
      qz::VidWrite(1, 13, qz::vidNormal, "Break-Handler an");
    }
    if (kind == 1 && code == 'h') qz::VidSetCursorKind(0);
    if (kind == 1 && (code == 'u' || code == 'U')) {
      // Something on the last row ('u'), or that row blank again ('U').
      qz::VidWrite(1, 25, qz::vidNormal, code == 'u' ? "Unten" : "     ");
    }
    if (kind == 1 && code == 'f') {
      // The edit starts where the last one ended, in its mode.
      qz::EditSetCursorState(fieldState);
      qz::VidWrite(1, 16, qz::vidNormal, "Feld:");
      qz::EditFieldAnyChar(8, 16, qz::vidReverse, 30, fieldText);
      fieldState = qz::EditGetCursorState();
      std::uint8_t exitCode = 0;
      std::int16_t exitCommand = 0;
      qz::EditLastExitKey(exitCode, exitCommand);
      const std::string result = "Ergebnis [" + fieldText + "] " + std::to_string(exitCommand) + " " +
                                 std::to_string(fieldState) + "    ";
      qz::VidWrite(1, 17, qz::vidNormal, result);
    }
    if (kind == 1 && code == 'e') pf::RunError(pf::kFileNotFound, "C:\\FEHLT.TXT");
    if (kind == 1 && code == 'w') {
      // Output without end and without a keyboard poll, as a long copy
      // writes its lines: it must show, and signals must still end it.
      pf::Con().SetWindow({1, 15, 80, 24});
      for (unsigned long n = 0;; ++n) pf::ConsoleWriteLine("Zeile " + std::to_string(n));
    }
  }
  qz::VidDone();
  qz::VidClearScreen();
  pf::ConsoleWriteLine("PROBE beendet");
  return 0;
}
