// The settings files: the same settings as the environment variables, kept
// in a file so that every shell, launcher and cron job gets them.
//
//   # comment
//   QZ_DRIVE_C = ~/dos/c
//   QZ_LPT1 = |lp -d Kueche -o raw
//
// Read, a later one winning: /etc/qz.conf, then the user's file
// $XDG_CONFIG_HOME/qz/qz.conf (~/.config/qz/qz.conf); QZ_CONFIG names the
// one file to read instead (empty: none). The environment wins over both.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/frame/settings.h"

namespace qz::platform {

inline constexpr const char* kSystemSettingsFile = "/etc/qz.conf";

using Report = std::function<void(const std::string&)>;

struct FileSetting {
  std::string value;   // "~" already expanded
  std::string origin;  // "FILE:LINE"
};
// Setting name -> what the last file that names it says.
using FileSettings = std::map<std::string, FileSetting, std::less<>>;

// The files to read, in order.
std::vector<std::string> SettingsFilePaths(const EnvLookup& env, const std::string& systemFile);

// Takes the settings of one file's text into `into`. A line that is not
// NAME = VALUE with a setting's name is reported with "FILE:LINE: " and
// ignored. A leading "~" of a value (or of the path after "pdf:") is `home`.
void ParseSettingsFile(std::string_view text, const std::string& fileName, const std::string& home,
                       FileSettings& into, const Report& report);

// Reads every file of SettingsFilePaths. A missing file is no error, except
// the one QZ_CONFIG names; a file that cannot be read is reported.
FileSettings ReadSettingsFiles(const EnvLookup& env, const std::string& systemFile,
                               const Report& report);

// The settings as LoadSettings looks them up: the environment first, then
// the files. `files` must outlive the lookup.
EnvLookup EnvironmentThenFiles(const EnvLookup& env, const FileSettings& files);

// Puts "FILE:LINE: " before a report about a setting ("NAME: ...") whose
// value came from a file.
Report ReportWithOrigin(const EnvLookup& env, const FileSettings& files, const Report& report);

}  // namespace qz::platform
