// A small full-screen program for the terminal tests of the window, menu
// and line editor units: a screen full of text; Enter opens a framed
// window with a scrolling menu, Enter on an item a second window with an
// edit field holding the item's text, Esc closes a window again; Esc on
// the bare screen ends. Each selection and each edit is logged as a line
// in RESULTFILE: "menu NUMBER COMMAND", "edit COMMAND STATE TEXT". The
// menu has ITEMS items (10 unless given, at most 40).
//   screen_demo [RESULTFILE [ITEMS]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/str.h"
#include "platform/host/frame/program.h"
#include "platform/term/terminal.h"
#include "screen/adapter.h"
#include "screen/keyboard.h"
#include "screen/line_editor.h"
#include "screen/menu.h"
#include "screen/video.h"
#include "screen/viewport.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t kScreenAttrs[] = {0x07, 0x0A, 0x30, 0x0E};
constexpr std::uint8_t kMenuWindowAttr = 0x1F;  // bright white on blue
constexpr std::uint8_t kSelectAttr = 0x4E;      // yellow on red
constexpr std::uint8_t kEditWindowAttr = 0x2F;  // bright white on green
constexpr std::uint8_t kFieldAttr = 0x70;       // black on light grey
constexpr std::int16_t kMenuType = 1, kEditType = 2;
constexpr std::int16_t kFieldWidth = 38;

FILE* gLog = nullptr;

void Log(const std::string& line) {
  if (!gLog) return;
  std::fprintf(gLog, "%s\n", line.c_str());
  std::fflush(gLog);
}

void DrawScreen() {
  qz::VidClearScreen();
  qz::VidWrite(1, 1, 0x70, " Bildschirm-Probe: Fenster, Men\x81 und Eingabefeld ");
  for (std::int16_t row = 2; row <= 23; ++row) {
    std::string line;
    while (line.size() < 80) line += "Zeile " + std::to_string(100 + row).substr(1) + " \xB0\xB1\xB2 ";
    line.resize(80);
    qz::VidWrite(1, row, kScreenAttrs[row % 4], line);
  }
  qz::VidWrite(1, 24, 0x0F, "Enter: Fenster \x94" "ffnen   Esc: Ende");
}

void Edit(const std::string& item, std::uint16_t& state) {
  qz::WinOpen(kEditType, 10, 8, kEditWindowAttr);  // over the menu window, shifted left
  qz::VidWrite(3, 2, kEditWindowAttr, "Verzeichnis:");
  std::string text = item + "\\KALKULO";
  qz::EditSetCursorState(state);
  qz::EditFieldAnyChar(3, 3, kFieldAttr, kFieldWidth, text);
  state = qz::EditGetCursorState();
  std::uint8_t code = 0;
  std::int16_t command = 0;
  qz::EditLastExitKey(code, command);
  Log("edit " + std::to_string(command) + " " + std::to_string(state) + " " + text);
  qz::WinClose();
}

void Choose(qz::Menu* menu) {
  qz::WinOpen(kMenuType, 60, 3, kMenuWindowAttr);  // shifted left to fit
  qz::VidWrite(3, 2, kMenuWindowAttr, "Ziel w\x84hlen:");
  qz::WinDivider(3);
  std::uint16_t editState = 0;
  for (;;) {
    const std::int16_t n = qz::MenuSelect(menu, 3, 4, 0);
    std::uint8_t code = 0;
    std::int16_t command = 0;
    qz::MenuLastKey(code, command);
    Log("menu " + std::to_string(n) + " " + std::to_string(command));
    if (command != qz::kMenuAccept) break;
    const qz::MenuItem* item = menu->current;
    Edit(std::string(item->Text()), editState);
  }
  qz::WinClose();
}

}  // namespace

int main(int argc, char** argv) {
  namespace pf = qz::platform;
  pf::ProgramInit(argc, argv);
  if (argc > 1) gLog = std::fopen(argv[1], "w");
  pf::UseTerminalConsole();
  qz::StrInit();
  qz::KeyInit();
  qz::VportInit();
  qz::AdapterInit();
  qz::VidInit(0);
  qz::WinInit();
  qz::MenuInit();
  qz::EditInit();
  qz::WinDefine(kMenuType, 32, 11, qz::kFrameDouble);
  qz::WinDefine(kEditType, 44, 5, qz::kFrameSingle);
  const int count = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 40) : 10;
  qz::MenuStrings items;
  for (int i = 0; i < count; ++i) {
    items[static_cast<std::size_t>(i)] = std::string("Laufwerk ") + static_cast<char>('C' + i % 24) + ":";
  }
  qz::Menu* menu = nullptr;
  qz::MenuCreate(menu, kMenuWindowAttr, kSelectAttr, 5, items);

  DrawScreen();
  qz::VidSetCursorKind(0);
  for (;;) {
    std::uint8_t code = 0;
    const std::int16_t kind = qz::KeyWait(code);
    if (kind == qz::kKeyChar && code == 27) break;
    if (kind == qz::kKeyChar && code == 13) Choose(menu);
  }
  qz::MenuDestroy(menu);
  Log("end");
  if (gLog) std::fclose(gLog);
  qz::VidDone();
  qz::VidClearScreen();
  pf::ConsoleWriteLine("Bildschirm-Probe beendet");
  return 0;
}
