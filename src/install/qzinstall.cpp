// INSTALL: copies the product from its medium onto a hard disk.
#include "install/inst.h"
#include "platform/host/program.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
  qz::platform::ProgramInit(argc, argv);
  qz::platform::UseTerminalConsole();
  qz::InstMain();
}
