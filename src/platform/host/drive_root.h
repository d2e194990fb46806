// What the value of a drive setting (QZ_DRIVE_A ... QZ_DRIVE_Z) can be the
// root of: the one place that decides whether a value makes a usable drive
// and, when it does not, says why.
#pragma once

#include <string>

namespace qz::platform {

struct DriveRoot {
  bool usable = false;
  bool folder = false;  // usable: the root is a directory, not a medium file
  std::string root;  // usable: the host directory (absolute, no closing "/") or medium file
  std::string why;   // not usable: what is wrong, quoting the value (UTF-8)
};

// Checks a value that is set and not empty. A relative path, a path to
// nothing, a file that is no medium or any other entry that is no
// directory is unusable: its letter stays unmapped, never the default.
DriveRoot CheckDriveRoot(const std::string& value);

}  // namespace qz::platform
