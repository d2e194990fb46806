// Path and file helpers over the platform's directory services: checking a
// directory, expanding paths, and walking the entries that match a pattern
// as full names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/dos/dir_search.h"
#include "platform/host/codes/dos_error.h"

namespace qz {

// Attribute mask of the walk; 63 admits every kind of entry.
extern std::uint8_t pathFindAttr;
// Result of the last PathFindFirst or PathFindNext (0, 3, 18, ...).
extern platform::IoCode pathFindError;

// Start-up step: a fresh walk with the given mask.
void PathInit(std::uint8_t mask = platform::kAttrAny);

// 0 when the directory exists on a valid drive, 3 when it does not (also
// for an empty path), 15 for an invalid drive.
platform::IoCode PathCheck(std::string_view p);
std::string PathExpandDir(std::string_view p);
std::string PathExpandNoSlash(std::string_view p);
std::string PathDirOf(std::string_view p);
std::string PathFindFirst(std::string_view p);
std::string PathFindNext();

// The platform's record of the entry just found (name and attribute).
const platform::SearchRec& PathFoundEntry();
// The record of the entry the last search found when `fullName` is the
// name it gave for it; null otherwise.
const platform::SearchRec* PathFoundEntryOf(std::string_view fullName);

// Whether the last PathFindFirst or PathFindNext failed to look at or read
// what it searched (pathFindError holds the failure: 5, 100, 152, ...),
// rather than finding nothing more (2, 3, 18). A failed look at one entry
// is a failure whatever its code, also 3 (a loop of links); after it the
// walk can go on with the next entry.
bool PathFindFailed();
// The full name of what the failure hit: the entry, or the pattern whose
// directory could not be read.
std::string PathFindFailedName();

// Splits a path into directory (up to its last "\" or ":"), name and
// extension (from the last "." of the last component on).
void PathSplit(std::string_view p, std::string& dir, std::string& name, std::string& ext);

}  // namespace qz
