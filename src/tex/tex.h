// The text resource library: up to ten open text files whose lines are
// read by number through one shared line index, a pending error code with
// an error table and an interactive error report, and the optional loading
// of a whole file into memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

inline constexpr int kTexMaxFiles = 10;

// The library's own error codes (positive codes are DOS I/O codes).
inline constexpr std::int16_t kTexNoFreeFile = -1;
inline constexpr std::int16_t kTexNotAscii = -4;
inline constexpr std::int16_t kTexFileNotInited = -7;
inline constexpr std::int16_t kTexFileTooLarge = -8;
inline constexpr std::int16_t kTexInvalidFileNumber = -9;
inline constexpr std::int16_t kTexHeapOverflow = -10;
inline constexpr std::int16_t kTexNotInited = -12;
inline constexpr std::int16_t kTexAlreadyInited = -13;
inline constexpr std::int16_t kTexInvalidTextNumber = -15;

// How TexOpen reads the next file (texLoadMode).
inline constexpr std::uint8_t kTexFromDisk = 1;
inline constexpr std::uint8_t kTexInMemory = 2;

using TexHook = void (*)();

// The state at program start: not initialised, no pending error, report
// on, TexErrorReport as the hook. Releases whatever an earlier run of the
// unit still held (for tests).
void TexStart();

void TexInit();
void TexDone();
// Opens and indexes a file and makes it the current one; `fileNumber`
// becomes its number 1..10 (0 when it cannot be opened).
void TexOpen(std::string_view name, std::int16_t& fileNumber);
// Closes file n, or every open file when n is 0.
void TexClose(int n);
// The pending error code; it is cleared.
std::int16_t TexResult();
std::string TexErrorText(int code);
void TexErrorReport();
void TexReportOff();
void TexSetError(std::int16_t code);

// The next TexReadLine of the current file returns text n.
void TexSelectText(int n);
// The text at the current text number, tabs expanded and comment tail
// removed; advances to the next text (it stays on the last one).
void TexReadLine(std::string& line);
int TexTextCount();

// The replaceable reaction to an error (texErrorHook); nullptr restores
// TexErrorReport.
void TexSetErrorHook(TexHook hook);
// Directory put in front of every name given to TexOpen (texDirectory).
void TexSetDirectory(std::string_view directory);
// Load mode of the next TexOpen only (texLoadMode): kTexFromDisk or
// kTexInMemory; other values are ignored.
void TexSetLoadMode(std::uint8_t mode);
// Which open file the reading operations work on (texCurrentFile): 0..10;
// another number raises -9 and changes nothing.
void TexSelectFile(int n);
int TexCurrentFile();

}  // namespace qz
