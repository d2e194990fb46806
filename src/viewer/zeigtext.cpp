// ZEIGTEXT: shows a text file full-screen.
#include "platform/host/program.h"
#include "platform/term/terminal.h"
#include "viewer/view.h"

int main(int argc, char** argv) {
  qz::platform::ProgramInit(argc, argv);
  qz::platform::UseTerminalConsole();
  qz::ViewInit();
  qz::ViewMain();
  qz::platform::ProgramExit(0);
}
