// Drive letters over host directories: the current drive and directory,
// full-path expansion, and the case-insensitive way from a DOS path to the
// host file it names.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/codes/dos_error.h"

namespace qz::platform {

class Medium;
class Volume;

// What the setting of one drive letter makes of it.
struct DriveSetting {
  // Host directory of the root, or the medium file; empty = unmapped.
  std::string root;
  // Whether a setting names the letter, whatever its value: an empty or
  // unusable one leaves its letter unmapped, and no other folder takes it.
  bool set = false;
  // The check of the setting found the root a directory.
  bool folder = false;
  // The medium the check opened, for the drive map to keep: a medium file
  // is opened once per run.
  std::shared_ptr<Medium> medium;
  // For an unmapped letter, the line that says why ("QZ_DRIVE_A ist nicht
  // gesetzt", or what is wrong with its value).
  std::string unmappedHint;
};

// The length of a drive's root in a full path: "X:\".
inline constexpr std::size_t kDosRootLength = 3;

// The part of full DOS path `full` below its drive's root ("" for the root).
inline std::string_view BelowRoot(std::string_view full) {
  return full.size() > kDosRootLength ? full.substr(kDosRootLength) : std::string_view();
}

// The longest path of the DOS side. A longer full path names nothing: it
// is never cut into a shorter one, which would be another file's name.
inline constexpr std::size_t kMaxDosPath = 255;

// The DOS device names that stand for something other than a file.
enum class DosDevice { kNone, kLpt1, kLpt2, kLpt3, kNul, kCon };

// The printer port of an LPT device (0 for kLpt1), -1 for the others.
constexpr int LptPort(DosDevice device) {
  const int port = static_cast<int>(device) - static_cast<int>(DosDevice::kLpt1);
  return port >= 0 && port <= static_cast<int>(DosDevice::kLpt3) - static_cast<int>(DosDevice::kLpt1) ? port : -1;
}

// The device a path's last component names (LPT1-LPT3, PRN, NUL, CON in
// any case, with or without an extension), or kNone.
DosDevice DeviceOf(std::string_view dosPath);

class DriveMap {
 public:
  // drives: each letter's setting, "A" first. A medium the settings'
  // check opened is kept as it is; a root the check did not look at (not
  // a folder, no medium) is looked at here: a regular file that is no
  // medium leaves its letter unmapped. An unmapped letter that a setting
  // names stays so. hostCwd: the host's current directory. startDrive:
  // when mapped, the current drive instead, at its root.
  DriveMap(const std::array<DriveSetting, 26>& drives, const std::string& hostCwd, char startDrive = 0);
  // The same over bare roots (empty = unmapped), none of them checked;
  // taken: the unmapped letters a setting names.
  DriveMap(const std::array<std::string, 26>& roots, const std::string& hostCwd,
           const std::array<bool, 26>& taken = {}, char startDrive = 0);

  bool IsMapped(char letter) const;
  char CurrentDrive() const { return currentDrive_; }
  // Whether no drive holds the host's current directory. It is then the
  // root of the lowest letter from C: on that nothing maps or takes,
  // PlacedLetter(), and that letter is current; no mapped drive changes
  // its folder. With no such letter, PlacedLetter() is 0 and the current
  // drive is the lowest mapped one, at its root.
  bool CwdOnNoDrive() const { return cwdOnNoDrive_; }
  char PlacedLetter() const { return placedLetter_; }
  // Current directory of a drive without the drive: "\" or "\DATEN".
  std::string CurrentDir(char letter) const;
  const std::string& Root(char letter) const;
  // The medium a letter is mapped onto, or null for a folder drive.
  Medium* MediumOf(char letter) const;
  // The volume of a letter, or null where the drive is a host folder,
  // reached through ToHost.
  Volume* VolumeOf(char letter) const;

  // The full DOS path of host entry `hostPath` (absolute; the folder that
  // holds it must exist): on the drive whose root folder holds that folder,
  // or the entry itself when it is a folder (compared as folders, as for
  // the current directory), else on the lowest letter from C: that nothing
  // maps or takes, whose root that folder becomes (`placed` is then that
  // letter). Each name on the way is
  // its DOS name in its folder (an alias where the host name is none);
  // the last one is taken as written when `lastAsWritten` (a pattern).
  // Nothing when the folder cannot be resolved or no letter is free.
  std::optional<std::string> DosPathOfHost(const std::string& hostPath, bool lastAsWritten, char& placed);

  // The full form of a DOS path: drive, directory from the root, "." and
  // ".." resolved, a..z upper-cased, forward slashes read as backslashes.
  // A trailing backslash of the input is kept. A result longer than
  // kMaxDosPath comes back whole, for ToHost and the search to refuse.
  std::string FullPath(std::string_view dosPath) const { return Expand(dosPath, true); }
  // The same without the upper-casing, for reaching the host: new files
  // and directories get their names as the caller wrote them.
  std::string FullPathAsWritten(std::string_view dosPath) const { return Expand(dosPath, false); }

  // The host path of a full DOS path. Each directory component must exist
  // (3 otherwise); the last one may be missing when `mayCreate` (it is then
  // the name as written), else a missing last component gives 2.
  // An unmapped drive gives 15, a medium's drive (no host path) 150; a path
  // longer than kMaxDosPath (a closing backslash aside) gives 3, as a host
  // name too long does; a directory on the way that cannot be looked at or
  // read (other than for want of permission) gives the code of that
  // failure (100, 152, ...).
  IoCode ToHost(std::string_view fullDosPath, bool mayCreate, std::string& hostPath) const;
  // The same; `knownRegular` tells whether the current listing of its
  // directory shows the entry found as a regular file (false: not known).
  IoCode ToHost(std::string_view fullDosPath, bool mayCreate, std::string& hostPath, bool& knownRegular) const;

 private:
  std::string Expand(std::string_view dosPath, bool upper) const;
  // The drive (0 = A:) whose root folder holds host directory `hostDir`
  // most closely, or -1: folders compared as folders (device and inode),
  // so a root spelled with "/./", "//" or through a link is the folder it
  // names; of several roots of one folder, the lowest letter. `restFrom`:
  // where the part of `hostDir` below that root begins.
  int DriveHolding(std::string_view hostDir, std::size_t& restFrom) const;
  // The lowest letter from C: that nothing maps and no setting names (its
  // index), -1 when there is none: where a folder on no drive is placed.
  int FreeLetter() const;

  std::array<std::string, 26> roots_;
  std::array<bool, 26> taken_{};
  std::array<std::shared_ptr<Medium>, 26> media_;
  char currentDrive_ = 'C';
  std::string currentDir_ = "\\";
  bool cwdOnNoDrive_ = false;
  char placedLetter_ = 0;
};

// The drive map of the run: the one the program frame builds at start-up
// (host.h), which names it here before any use.
const DriveMap& Drives();
void SetDriveMapSource(const DriveMap& (*source)());
inline std::string FullPath(std::string_view dosPath) { return Drives().FullPath(dosPath); }

// Finds, in host directory `dir`, the entry named `dosName`: the exact name
// first, else the one whose name equals it ignoring case (a..z). Returns the
// host name, or nothing.
std::optional<std::string> MatchHostEntry(const std::string& dir, std::string_view dosName);

}  // namespace qz::platform
