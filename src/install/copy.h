// The tree copy engine: copies the files of a source directory and of each
// of its direct subdirectories into a target directory, creating missing
// target directories, with a line of output per step in the console's
// text window, a German message per failure, a stop by the break key and
// one pending error code for the caller.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The unit's own error codes beside the platform's I/O codes.
inline constexpr std::int16_t kCopyNoSource = -1;
inline constexpr std::int16_t kCopyNoTarget = -2;
inline constexpr std::int16_t kCopyListFull = -3;
inline constexpr std::int16_t kCopySamePath = -4;
inline constexpr std::int16_t kCopyBreak = -5;
// The target directory is the source directory on the host, or lies
// inside the source tree: copying would write into the files it reads.
inline constexpr std::int16_t kCopyTargetInSource = -6;
// The target file is the source file itself (a hard link, a symlink, two
// drives over one folder): creating it would empty the source.
inline constexpr std::int16_t kCopySameFile = -7;

// The copy buffer: files go through it, read and written in turn. 64 KiB:
// a 50 MB product goes through in about 800 reads instead of 25,000, and
// the buffer still sits in the processor's second-level cache.
inline constexpr std::size_t kCopyBlockSize = 64 * 1024;

// Unit state, for the caller and the tests to read.
extern std::int16_t CopyErrorCode;
extern std::string CopySourceDir;  // fully expanded, with a trailing "\"
extern std::string CopyTargetDir;
// Set by the break handler from a signal, hence lock-free atomic.
extern std::atomic<bool> CopyBreakFlag;
// The old files a copy has replaced are kept, not lost: each existing
// target file whose bytes differ from its source's is first moved into
// the backup folder beside the target root set by CopySetPaths (for
// C:\KALKULO the first of C:\KALKULO.001, .002, ... that is not there;
// for a drive's root, \SICHER.001 ...), into the subfolder it had there.
// The folder is made at the first such file of a run; empty: none made.
extern std::string CopyKeptDir;   // full, without a closing backslash
extern unsigned long CopyKeptCount;  // files moved there

// Start-up step: no error, no break, the console's window and attribute
// as the saved ones.
void CopyInit();

// The output window for a run: saves the console text window, attribute
// and break handler, catches the break key, sets the window to columns
// x .. x + width - 1 and rows y .. y + height - 1 of the screen, takes
// `attr` and clears it.
void CopyOpenWindow(int x, int y, int width, int height, std::uint8_t attr);
// Puts the saved window, break handler and attribute back.
void CopyCloseWindow();
// The break key's handler while the window is open: only sets the flag.
void CopyBreakHandler();

void CopySetPaths(std::string_view source, std::string_view target);
void CopyMakeDir(std::string_view path);
void CopyTree(std::string_view mask);
void CopyFiles(std::string_view mask);
void CopyFile(std::string_view sourceName, std::string_view targetName);
std::string CopyListSubdirs(std::string_view directory);
std::string CopyPopName(std::string& list);
std::string CopyTargetName();

// Answers the pending code and clears it.
std::int16_t CopyError();
// The German message of a code (code page 437).
std::string CopyErrorText(std::int16_t code);

}  // namespace qz
