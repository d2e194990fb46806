// The host set-up that stands for the PC's own: which drive letters exist,
// where each printer port's output goes, NumLock, the emulated memory and
// the paper of the PDF printer (QZ_PAPER=a4|letter).
// Read once from the environment at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/dos/drives.h"
#include "platform/host/dos/lpt.h"

namespace qz::platform {

enum class PortKind {
  kFile,     // a host path: a file, or a character device such as /dev/usb/lp0
  kCommand,  // "|command": piped into `sh -c command`
  kPdf,      // "pdf:PATH": a virtual printer writing a PDF file
  kPdfCommand,  // "pdf|COMMAND": that PDF piped into a command
};

struct PortSetting {
  PortKind kind = PortKind::kFile;
  std::string target;  // host path (absolute) or shell command
};

// QZ_MOUSE: 0 no mouse (no mouse reporting: the terminal selects text);
// 1 buttons, wheel and the pointer's movement; 2 buttons and wheel only.
enum class MouseSetting : unsigned char { kNone = 0, kFull = 1, kButtons = 2 };

// The sheets of the virtual PDF printer.
enum class PaperSize { kA4, kLetter };

struct HostSettings {
  // Each drive letter's setting, "A" first.
  std::array<DriveSetting, 26> drives;
  std::array<PortSetting, kPrinterPorts> ports;
  bool numLock = false;
  MouseSetting mouse = MouseSetting::kFull;
  std::optional<std::int64_t> heapBytes;  // nothing = unlimited
  PaperSize paper = PaperSize::kA4;
};

using EnvLookup = std::function<const char*(const char*)>;

// Reads the settings through `env` (getenv by default). A bad value is
// reported once on `report` (standard error by default) with the variable's
// name and then ignored. Relative port paths are taken from `cwd`.
HostSettings LoadSettings(const EnvLookup& env, const std::string& cwd,
                          const std::function<void(const std::string&)>& report);

// A setting that takes one of a few words: the index of `value` in
// `allowed`, or nothing after one report naming the setting, the value
// and the words it may be ("ist weder 0 noch 1", "ist nicht 0, 1 oder 2").
std::optional<std::size_t> ChoiceSetting(const std::string& name, std::string_view value,
                                         std::initializer_list<std::string_view> allowed,
                                         const std::function<void(const std::string&)>& report);

// The settings as the programs' --help lists them (UTF-8).
std::string_view SettingsHelp();

// Parses one port value; nothing when it cannot be parsed.
std::optional<PortSetting> ParsePortSetting(const std::string& value,
                                            const std::string& cwd);

}  // namespace qz::platform
