/*
 * Builds the settings of a run from an environment lookup: drives first, then printer ports, then
 * the single values. Each value is checked where it is read. A refused one goes to the report
 * callback as one German line and loading continues, so a mistake costs only its own setting.
 * Drives also keep the reason with their letter, for a later hint when an unmapped drive is used.
 */
#include "platform/host/frame/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/host/frame/drive_root.h"
#include "platform/host/sys/host_path.h"

namespace qz::platform {
namespace {

// A relative path is bound to the directory given at loading, so the result no longer depends on
// the process's current one.
std::string Absolute(const std::string& path, const std::string& cwd) {
  if (!path.empty() && path[0] == '/') return path;
  return JoinHostPath(cwd, path);
}

constexpr std::string_view kBlanks = " \t\n\r\v\f";

// A value that begins or ends with a blank is a typing slip, never a
// path, a number or a name the user meant: it is reported, not trimmed.
bool BlankAtAnEnd(std::string_view value) {
  // The empty test comes first because front() and back() need a character. Empty is no slip here:
  // for a drive it means "no drive".
  return !value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                            kBlanks.find(value.back()) != std::string_view::npos);
}

std::string BlankAtAnEndText(const std::string& value) {
  return "Wert \"" + value + "\" beginnt oder endet mit Leerzeichen";
}

// Maps drive `letter` from its setting: unset (C: only then is "/"),
// empty (no drive, on purpose) or a value CheckDriveRoot takes or refuses.
void LoadDrive(char letter, const char* v, HostSettings& s, const std::function<void(const std::string&)>& report) {
  const std::string name = std::string("QZ_DRIVE_") + letter;
  // `letter` must be 'A' to 'Z', as it is the index: 'C' is entry 2.
  DriveSetting& drive = s.drives[static_cast<std::size_t>(letter - 'A')];
  if (v == nullptr) {
    if (letter == 'C') {
      drive.root = "/";
    } else {
      drive.unmappedHint = name + " ist nicht gesetzt";
    }
    return;
  }
  // From here on C: has no default either: QZ_DRIVE_C set to nothing or to a bad path leaves C:
  // unmapped instead of falling back to "/".
  drive.set = true;
  const std::string value = v;
  if (value.empty()) {
    drive.unmappedHint = name + " ist leer: kein Laufwerk " + letter + ":";
    return;
  }
  // The blank test is made here, as the caller hands over the raw value. Its text thus lands in
  // `why` and reaches both the report and the hint, like any other reason.
  DriveRoot checked =
      BlankAtAnEnd(value) ? DriveRoot{false, false, {}, BlankAtAnEndText(value), {}} : CheckDriveRoot(value, letter);
  if (checked.usable) {
    drive.root = checked.root;
    drive.folder = checked.folder;
    drive.medium = std::move(checked.medium);
    return;
  }
  report(name + ": " + checked.why + ", Einstellung ignoriert");
  drive.unmappedHint = name + " ist nicht verwendbar: " + checked.why;
}

}  // namespace

// Gives the index of the word that equals `value`, case included. The German list grows while
// searching and is used only when nothing matched: for {"0", "1", "2"} it reads "nicht 0, 1 oder
// 2", for {"0", "1"} "weder 0 noch 1".
std::optional<std::size_t> ChoiceSetting(const std::string& name, std::string_view value,
                                         std::initializer_list<std::string_view> allowed,
                                         const std::function<void(const std::string&)>& report) {
  std::string words;
  std::size_t i = 0;
  for (std::string_view word : allowed) {
    if (word == value) return i;
    if (i > 0) words += i + 1 < allowed.size() ? ", " : allowed.size() == 2 ? " noch " : " oder ";
    words += word;
    ++i;
  }
  report(name + ": Wert \"" + std::string(value) + "\" ist " + (allowed.size() == 2 ? "weder " : "nicht ") + words +
         ", Einstellung ignoriert");
  return std::nullopt;
}

// The defaults named in this text are set in the loading code below and in LoadDrive, so a change
// there needs one here too.
std::string_view SettingsHelp() {
  return "Einstellungen (Umgebungsvariablen; dieselben Namen in der Einstellungsdatei\n"
         "$XDG_CONFIG_HOME/qz/qz.conf, sonst ~/.config/qz/qz.conf, und /etc/qz.conf,\n"
         "Zeilen NAME = Wert; eine Umgebungsvariable gilt vor der Datei):\n"
         "  QZ_DRIVE_A ... QZ_DRIVE_Z  Verzeichnis, das die Wurzel des Laufwerks ist,\n"
         "                             oder eine Datentr\u00e4ger-Datei, schreibgesch\u00fctzt\n"
         "                             gelesen: Disketten- oder Plattenabbild (FAT),\n"
         "                             CD-Abbild (ISO), ZIP, LZH, 7Z, TAR, TAR.GZ ...\n"
         "                             (ohne Einstellung: QZ_DRIVE_C=/, sonst keins)\n"
         "  QZ_LPT1 ... QZ_LPT3        Ziel der Druckerschnittstelle: eine Datei, ein\n"
         "                             Ger\u00e4t, |BEFEHL, pdf:DATEI oder pdf|BEFEHL (ohne\n"
         "                             Einstellung: LPT1.PRN ... im aktuellen Verzeichnis)\n"
         "  QZ_PAPER                   a4 oder letter: das Papier des PDF-Druckers (a4)\n"
         "  QZ_NUMLOCK                 1: die Tastatur meldet NumLock an, 0: aus\n"
         "  QZ_MOUSE                   0: keine Maus (das Terminal markiert Text selbst),\n"
         "                             2: nur Tasten und Rad, ohne Bewegen des Zeigers\n"
         "                             (ohne Einstellung: 1, Maus mit Bewegung)\n"
         "  QZ_HEAP                    nachgebildeter freier Speicher in Bytes\n"
         "                             (ohne Einstellung: unbegrenzt)\n"
         "  QZ_CONFIG                  eine andere Einstellungsdatei (leer: keine)\n";
}

// The prefixes are tried before the plain file, which takes whatever is left: "pdf:out.pdf" would
// otherwise be a file of that name. They count only in lower case. nullopt means that the target
// after the prefix, or the whole value, is missing; the caller then reports it.
std::optional<PortSetting> ParsePortSetting(const std::string& value,
                                            const std::string& cwd) {
  // Blanks alone are no command. Otherwise the text stays as written: "| lpr" gives " lpr".
  auto command = [](const std::string& rest) -> std::optional<std::string> {
    if (rest.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return rest;
  };
  if (value.rfind("pdf|", 0) == 0) {
    auto cmd = command(value.substr(4));
    if (!cmd) return std::nullopt;
    return PortSetting{PortKind::kPdfCommand, *cmd};
  }
  if (value.rfind("pdf:", 0) == 0) {
    const std::string path = value.substr(4);
    if (path.empty()) return std::nullopt;
    return PortSetting{PortKind::kPdf, Absolute(path, cwd)};
  }
  if (!value.empty() && value[0] == '|') {
    auto cmd = command(value.substr(1));
    if (!cmd) return std::nullopt;
    return PortSetting{PortKind::kCommand, *cmd};
  }
  if (value.empty()) return std::nullopt;
  return PortSetting{PortKind::kFile, Absolute(value, cwd)};
}

HostSettings LoadSettings(const EnvLookup& env, const std::string& cwd,
                          const std::function<void(const std::string&)>& report) {
  HostSettings s;
  // The value of a setting, or nullptr when it is unset or reported here.
  auto value = [&](const std::string& name) -> const char* {
    const char* v = env(name.c_str());
    if (v != nullptr && BlankAtAnEnd(v)) {
      // After this report the caller sees the setting as unset, so its default stays and no second
      // line is written for the same value.
      report(name + ": " + BlankAtAnEndText(v) + ", Einstellung ignoriert");
      return nullptr;
    }
    return v;
  };
  // The lookup is passed on without the blank filter above: filtered, a QZ_DRIVE_C with a stray
  // blank would look unset and map C: to "/".
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    LoadDrive(letter, env((std::string("QZ_DRIVE_") + letter).c_str()), s, report);
  }
  for (std::size_t port = 0; port < kLptNames.size(); ++port) {
    const std::string lpt(kLptNames[port]);
    const std::string name = "QZ_" + lpt;
    // The default is stored first, so that an unset or unreadable value needs no handling of its
    // own: port 0 keeps LPT1.PRN in `cwd`.
    s.ports[port] = PortSetting{PortKind::kFile, Absolute(lpt + ".PRN", cwd)};
    const char* v = value(name);
    if (v == nullptr) continue;
    if (auto parsed = ParsePortSetting(v, cwd)) {
      s.ports[port] = *parsed;
    } else {
      report(name + ": Wert \"" + std::string(v) + "\" nicht lesbar, Einstellung ignoriert");
    }
  }
  if (const char* v = value("QZ_NUMLOCK")) {
    if (const auto i = ChoiceSetting("QZ_NUMLOCK", v, {"0", "1"}, report)) s.numLock = *i == 1;
  }
  if (const char* v = value("QZ_MOUSE")) {
    // The index is cast as it is, so the order of the words must follow the values of
    // MouseSetting.
    if (const auto i = ChoiceSetting("QZ_MOUSE", v, {"0", "1", "2"}, report)) s.mouse = static_cast<MouseSetting>(*i);
  }
  if (const char* v = value("QZ_HEAP")) {
    char* end = nullptr;
    // strtoll sets errno only on failure; a value left from an earlier call would refuse a good
    // number.
    errno = 0;
    const long long bytes = std::strtoll(v, &end, 10);
    // An empty value needs its own test, as strtoll reads it as 0 with `end` at the closing null.
    // "640K" fails because `end` stops at the K, a number too large through errno, and "-1" by its
    // sign.
    if (*v == '\0' || *end != '\0' || errno != 0 || bytes < 0) {
      report(std::string("QZ_HEAP: Wert \"") + v + "\" ist keine Byte-Zahl, Einstellung ignoriert");
    } else {
      s.heapBytes = bytes;
    }
  }
  if (const char* v = value("QZ_PAPER")) {
    std::string name = v;
    // Paper names are taken in any case, "A4" like "a4", while the report quotes the value as
    // typed. The cast to unsigned char is needed because tolower is undefined for negative values,
    // which bytes of UTF-8 letters can be.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "a4") {
      s.paper = PaperSize::kA4;
    } else if (name == "letter") {
      s.paper = PaperSize::kLetter;
    } else {
      report(std::string("QZ_PAPER: Wert \"") + v + "\" ist weder a4 noch letter, Einstellung ignoriert");
    }
  }
  return s;
}

}  // namespace qz::platform
