/*
 * Gathers settings from text files into one map and joins that map with the environment.
 * ReadSettingsFiles takes the candidates from SettingsFilePaths, loads each with ReadTextFile and
 * hands the text to ParseSettingsFile, which writes into the shared map, so a later file replaces
 * an earlier one's entries. EnvironmentThenFiles and ReportWithOrigin wrap a lookup and a report
 * around the finished map; both hold it by reference, so it has to outlive them.
 */
#include "platform/host/frame/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/dos/lpt.h"
#include "platform/host/sys/sys_io.h"

namespace qz::platform {
namespace {

// More than any settings file needs; a bigger one is not read.
constexpr off_t kMaxSettingsFileSize = 1 << 20;

// The length is checked first, so back() is the single drive letter: QZ_DRIVE_C passes, QZ_DRIVE_c
// is refused at once.
bool IsSettingName(std::string_view name) {
  constexpr std::string_view kDrive = "QZ_DRIVE_";
  if (name.size() == kDrive.size() + 1 && name.substr(0, kDrive.size()) == kDrive) {
    return name.back() >= 'A' && name.back() <= 'Z';
  }
  constexpr std::string_view kPort = "QZ_";
  // LptPort judges what follows the prefix, so the port names accepted here are those it gives an
  // index of zero or more.
  if (name.substr(0, kPort.size()) == kPort && LptPort(name.substr(kPort.size())) >= 0) return true;
  for (std::string_view known : {"QZ_NUMLOCK", "QZ_MOUSE", "QZ_HEAP", "QZ_PAPER"}) {
    if (name == known) return true;
  }
  return false;
}

// The result is a view into `s` and lives no longer than the text behind it.
std::string_view Trim(std::string_view s) {
  const auto begin = s.find_first_not_of(" \t");
  // Nothing but blanks: substr from npos would throw.
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::string ExpandHome(std::string_view value, const std::string& home) {
  constexpr std::string_view kPdf = "pdf:";
  std::string_view prefix;
  std::string_view path = value;
  if (value.substr(0, kPdf.size()) == kPdf) {
    prefix = kPdf;
    path = value.substr(kPdf.size());
  }
  // Only "~" alone or "~/..." is expanded; "~user/x" stays as written, and so does every value
  // when the home is unknown. With home /home/u, "pdf:~/out.pdf" becomes "pdf:/home/u/out.pdf".
  if (home.empty() || path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) {
    return std::string(value);
  }
  return std::string(prefix) + home + std::string(path.substr(1));
}

std::string ErrnoText(int err) {
  if (err == ENOENT) return "nicht vorhanden";
  if (err == EACCES) return "Zugriff verweigert";
  return std::strerror(err);
}

// Unset and empty variables come out alike, as an empty string.
std::string Lookup(const EnvLookup& env, const char* name) {
  const char* v = env(name);
  return v == nullptr ? std::string() : std::string(v);
}

// Reads the file at `path` into `text`; false (after a report, unless it is
// simply missing and not `required`) when there is nothing to read.
bool ReadTextFile(const std::string& path, bool required, std::string& text, const Report& report) {
  // Not blocking on a fifo or a device named by mistake.
  Fd fd(Sys().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd.IsOpen()) {
    if (errno != ENOENT || required) {
      report(path + ": Einstellungsdatei nicht lesbar (" + ErrnoText(errno) + "), ignoriert");
    }
    return false;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file judged is the one that is read.
  if (Sys().fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSettingsFileSize) {
    report(path + ": keine Einstellungsdatei (keine Datei oder gr\u00f6\u00dfer als 1 MB), ignoriert");
    return false;
  }
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  // A read may deliver less than asked for, so it goes on until the size found above is reached or
  // the file ends.
  while (got < text.size()) {
    const ssize_t n = ReadSome(fd.Get(), text.data() + got, text.size() - got);
    if (n < 0) {
      report(path + ": Einstellungsdatei nicht lesbar (" + ErrnoText(errno) + "), ignoriert");
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank meanwhile would otherwise leave zero bytes at the end of the text.
  text.resize(got);
  return true;
}

}  // namespace

std::vector<std::string> SettingsFilePaths(const EnvLookup& env, const std::string& systemFile) {
  if (const char* chosen = env("QZ_CONFIG")) {
    if (*chosen == '\0') return {};
    return {chosen};
  }
  std::vector<std::string> paths = {systemFile};
  const std::string config = Lookup(env, "XDG_CONFIG_HOME");
  const std::string home = Lookup(env, "HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directories say.
  if (!config.empty() && config[0] == '/') {
    paths.push_back(config + "/qz/qz.conf");
  } else if (!home.empty()) {
    paths.push_back(home + "/.config/qz/qz.conf");
  }
  return paths;
}

void ParseSettingsFile(std::string_view text, const std::string& fileName, const std::string& home,
                       FileSettings& into, const Report& report) {
  int number = 0;
  // The settings this file has set, and at which line.
  std::map<std::string, int, std::less<>> inFile;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still taken; the rest is then empty and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the number is the line's place in
    // the file.
    ++number;
    // Trim leaves a carriage return alone, so the one of a CR LF line end goes here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const std::string origin = fileName + ":" + std::to_string(number);
    // The first "=" divides the line, so a value may hold more of them: "QZ_LPT1 = |lp -o a=b"
    // gives "|lp -o a=b".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      report(origin + ": \"" + std::string(line) + "\" ist keine Einstellung NAME = Wert, Zeile ignoriert");
      continue;
    }
    const std::string_view name = Trim(line.substr(0, equals));
    if (!IsSettingName(name)) {
      report(origin + ": \"" + std::string(name) + "\" ist keine Einstellung, Zeile ignoriert");
      continue;
    }
    // Set twice in one file: the first line stands, a later one is a slip.
    if (const auto seen = inFile.find(name); seen != inFile.end()) {
      report(origin + ": " + std::string(name) + " ist schon in Zeile " + std::to_string(seen->second) +
             " gesetzt, Zeile ignoriert");
      continue;
    }
    // Kept per file and not looked up in `into`, because a later file may set the name again.
    inFile.emplace(std::string(name), number);
    into[std::string(name)] = FileSetting{ExpandHome(Trim(line.substr(equals + 1)), home), origin};
  }
}

FileSettings ReadSettingsFiles(const EnvLookup& env, const std::string& systemFile,
                               const Report& report) {
  FileSettings settings;
  // Being set at all makes the named file required, so its absence is reported.
  const bool chosen = env("QZ_CONFIG") != nullptr;
  for (const std::string& path : SettingsFilePaths(env, systemFile)) {
    std::string text;
    if (ReadTextFile(path, chosen, text, report)) {
      ParseSettingsFile(text, path, Lookup(env, "HOME"), settings, report);
    }
  }
  return settings;
}

EnvLookup EnvironmentThenFiles(const EnvLookup& env, const FileSettings& files) {
  return [env, &files](const char* name) -> const char* {
    // A variable set to nothing is not null, so it still hides the file's value.
    if (const char* v = env(name)) return v;
    const auto it = files.find(std::string_view(name));
    // The pointer leads into the map's own string and holds only while that entry is unchanged.
    return it == files.end() ? nullptr : it->second.value.c_str();
  };
}

Report ReportWithOrigin(const EnvLookup& env, const FileSettings& files, const Report& report) {
  return [env, &files, report](const std::string& line) {
    const std::string name = line.substr(0, line.find(':'));
    const auto it = files.find(std::string_view(name));
    // The environment's value wins, so a complaint about it must not point at the file's line.
    if (it != files.end() && env(name.c_str()) == nullptr) {
      report(it->second.origin + ": " + line);
    } else {
      report(line);
    }
  };
}

}  // namespace qz::platform
