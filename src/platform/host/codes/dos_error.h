// DOS I/O result codes and the one mapping from host errors onto them.
#pragma once

#include <cstdint>

namespace qz::platform {

using IoCode = std::int16_t;

// The classic disk-operating-system numbering that every unit and every
// German message of the programs is keyed by.
inline constexpr IoCode kOk = 0;
inline constexpr IoCode kFileNotFound = 2;
inline constexpr IoCode kPathNotFound = 3;
inline constexpr IoCode kTooManyOpenFiles = 4;
inline constexpr IoCode kAccessDenied = 5;
inline constexpr IoCode kInvalidHandle = 6;
inline constexpr IoCode kInvalidAccessCode = 12;
inline constexpr IoCode kInvalidDrive = 15;
inline constexpr IoCode kNoMoreFiles = 18;
inline constexpr IoCode kReadError = 100;
inline constexpr IoCode kWriteError = 101;  // disk full
inline constexpr IoCode kFileNotAssigned = 102;
inline constexpr IoCode kFileNotOpen = 103;
inline constexpr IoCode kNotOpenForInput = 104;
inline constexpr IoCode kNotOpenForOutput = 105;
inline constexpr IoCode kWriteProtected = 150;
inline constexpr IoCode kDriveNotReady = 152;
inline constexpr IoCode kCrcError = 154;
inline constexpr IoCode kSectorNotFound = 158;
inline constexpr IoCode kDeviceWriteFault = 160;

// What an operation was doing when errno was set; a few host errors mean
// different DOS codes on reading and on writing.
enum class IoOp { kOpen, kCreate, kRead, kWrite, kClose, kMakeDir, kDevice };

// The single table from errno values to DOS codes.
IoCode DosErrorFromErrno(int err, IoOp op);

}  // namespace qz::platform
