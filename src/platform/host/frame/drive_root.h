// What the value of a drive setting (QZ_DRIVE_A ... QZ_DRIVE_Z) can be the
// root of: the one place that decides whether a value makes a usable drive
// and, when it does not, says why.
#pragma once

#include <memory>
#include <string>

namespace qz::platform {

class Medium;

struct DriveRoot {
  bool usable = false;
  bool folder = false;  // usable: the root is a directory, not a medium file
  std::string root;  // usable: the host directory (absolute, no closing "/") or medium file
  std::string why;   // not usable: what is wrong, quoting the value (UTF-8)
  std::shared_ptr<Medium> medium;  // usable and no folder: the medium, open
};

// Checks a value that is set and not empty. A relative path, a path to
// nothing, a file that is no medium or any other entry that is no
// directory is unusable: its letter stays unmapped, never the default.
// A medium is opened as drive `letter`'s. A medium that the form below
// opened for the same value is taken as it is, not opened again.
DriveRoot CheckDriveRoot(const std::string& value, char letter);

// The check of a value that a program takes before its settings are read
// (the installer's medium): a medium it opens is kept for the settings'
// check of the same value, so that the run opens the file once.
DriveRoot CheckDriveRoot(const std::string& value);

}  // namespace qz::platform
