/*
 * Turns the text of a drive setting into a usable root or a German reason for refusing it. The
 * two-argument form does the checking, from the form of the path through the directory test to
 * opening a medium. The one-argument form runs it for A: and leaves the result in a single static
 * slot, from which the next check of the same value takes the open medium.
 */
#include "platform/host/frame/drive_root.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/host/volume/medium.h"
#include "platform/host/sys/sys_io.h"

namespace qz::platform {
namespace {

// The medium the early check opened, and the value it was opened for.
struct EarlyMedium {
  std::string value;
  std::shared_ptr<Medium> medium;
};

EarlyMedium& Early() {
  static EarlyMedium early;
  return early;
}

}  // namespace

DriveRoot CheckDriveRoot(const std::string& value) {
  DriveRoot checked = CheckDriveRoot(value, 'A');
  Early() = EarlyMedium{value, checked.medium};
  return checked;
}

DriveRoot CheckDriveRoot(const std::string& value, char letter) {
  // A kept check that opened no medium never matches, so folders and refused values are looked at
  // afresh.
  if (Early().medium != nullptr && Early().value == value) {
    // Moved out and the slot cleared: a second letter with the same value opens a medium of its
    // own instead of changing the letter of this one.
    EarlyMedium early = std::move(Early());
    Early() = EarlyMedium{};
    early.medium->SetLetter(letter);
    return {true, false, value, {}, std::move(early.medium)};
  }
  const std::string quoted = "\"" + value + "\"";
  if (value.empty() || value[0] != '/') return {false, false, {}, "kein absoluter Pfad (" + quoted + ")", {}};
  struct stat st {};
  int error = 0;
  if (IsHostDirectory(value, &st, &error)) {
    // "/data//" becomes "/data", while "/" alone stays, as the loop stops at one character.
    std::string root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return {true, true, root, {}, {}};
  }
  if (error == ENOENT || error == ENOTDIR) return {false, false, {}, "Verzeichnis " + quoted + " nicht vorhanden", {}};
  if (error != 0) {
    return {false, false, {}, "Verzeichnis " + quoted + " nicht erreichbar (" + std::strerror(error) + ")", {}};
  }
  if (S_ISREG(st.st_mode)) {
    // A medium file: an image or an archive, the root of a read-only drive.
    std::string why;
    if (auto medium = OpenMedium(value, letter, why)) return {true, false, value, {}, std::move(medium)};
    return {false, false, {}, "Datei " + quoted + " ist kein Datentr\u00e4ger" + (why.empty() ? "" : " (" + why + ")"), {}};
  }
  return {false, false, {}, quoted + " ist kein Verzeichnis", {}};
}

}  // namespace qz::platform
