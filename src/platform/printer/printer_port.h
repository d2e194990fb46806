// The printer ports LPT1 to LPT3 and the other devices a printer
// definition can name, as the host provides them: a file, a character
// device, a shell command, standard output, or the null device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/codes/dos_error.h"
#include "platform/host/dos/files.h"
#include "platform/host/frame/settings.h"
#include "platform/printer/printer_output.h"

namespace qz::platform {

constexpr std::uint8_t kPrinterReady = 0x90;    // not busy, selected
constexpr std::uint8_t kPrinterIoError = 0x08;

// The status byte of parallel port 0..2 (LPT1..LPT3): ready when its
// target can be written, an I/O error otherwise. Other port numbers name a
// file of the DOS side and are always ready.
std::uint8_t PrinterStatus(int port);

// The status a port setting would give (exposed for tests).
std::uint8_t PortSettingStatus(const PortSetting& setting);

// A port setting as the user writes it: the path, "|command", "pdf:PATH"
// or "pdf|command".
std::string PortSettingText(const PortSetting& setting);

// Opens the device a printer definition names: LPT1-LPT3 and PRN are the
// ports, NUL the null device, CON and the empty name standard output, and
// any other name a file of the DOS side, created or emptied. A failure is
// recorded with the device's name and target (LastPrinterFault).
IoCode OpenPrinter(std::string_view deviceName, std::unique_ptr<PrinterOutput>& out);

// Keeps the printer from writing into a file of the run: `dosPath` names a
// file, or with "*" and "?" in its last part every file it matches. A
// target that is such a file (the same device and inode, whatever its
// name), or a new name that the path matches, is refused as a device fault
// (160) before it is opened, so nothing is emptied.
void KeepFromPrinter(std::string_view dosPath);
// Forgets the kept files (tests).
void ClearKeptFromPrinter();

// Opens a port setting directly (exposed for tests and the virtual printer,
// which opens the command of a `pdf|` port).
IoCode OpenPortSetting(const PortSetting& setting, std::unique_ptr<PrinterOutput>& out);

// The output that writes straight to an open descriptor; `writeOp` is how
// its write errors are to be read (the virtual printer's file or device).
std::unique_ptr<PrinterOutput> MakeFdOutput(Fd fd, IoOp writeOp);

}  // namespace qz::platform
