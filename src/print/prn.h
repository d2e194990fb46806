// The printer unit: the printer definition file, the printer's settings and
// control sequences, the readiness test and the output to the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// Error codes of the unit besides the platform's positive I/O codes.
constexpr std::int16_t kPrnNotReady = -1;
constexpr std::int16_t kPrnDefinitionEmpty = -2;
constexpr std::int16_t kPrnBadLine = -3;
constexpr std::int16_t kPrnUnknownKeyword = -4;
constexpr std::int16_t kPrnDefinitionTooLong = -5;

constexpr int kPrnMaxDefinitionLines = 200;
constexpr int kPrnMaxWords = 13;
constexpr std::size_t kPrnMaxCode = 12;
constexpr std::size_t kPrnMaxDeviceName = 12;

// The control sequences of the definition file, by keyword.
enum class PrnCode {
  kInit1, kInit2, kInit3, kZeile, kSeite, kRandR, kRandL, kReinit,
  kElite, kPica, kSchoen, kNormal, kSchmalEin, kSchmalAus, kBreitEin, kBreitAus,
  kFettEin, kFettAus, kDoppelEin, kDoppelAus, kHochEin, kHochAus, kTiefEin, kTiefAus,
  kUnterEin, kUnterAus, kKursivEin, kKursivAus,
  kCount
};

// Unit state.
extern std::string prnDevice;
extern std::uint8_t prnPortNumber;
extern bool prnNotPort;
extern std::int16_t prnError;
extern std::uint16_t prnLineCount;
extern const std::string prnFormFeed;
extern const std::string prnCarriageReturn;

void PrnInit();

// Reads the definition and tests the port; the device itself is opened
// with the first send after it, the initial sequences in front of that
// send's bytes, so that a run that sends nothing else touches no device.
void PrnOpen(std::string_view definitionFile);
// Sends the reset sequence and closes the device; nothing when no send
// opened it.
void PrnClose();
bool PrnReady();
void PrnSend(std::string_view s);
void PrnSendLine(std::string_view s);
// Writes what the sends gathered to the device; a failure shows in
// prnError and PrnDeviceFailed. Sends are gathered into few writes: they
// reach the device at the latest by the next message, key wait or end.
void PrnFlush();
std::int16_t PrnResult();
std::int16_t PrnParseLine(std::string_view line, std::string& keyword, std::string& sequence);
std::int16_t PrnAssignKey(std::string_view keyword, std::string_view sequence);
void PrnStripComment(std::string& s);

// Whether the device itself failed since the printer was opened: its
// opening at the first send, a write or its close. Kept apart from
// prnError, which the header step also sets, with its own file's faults.
// Gathered sends count only once written (PrnFlush).
bool PrnDeviceFailed();
// Writes on standard error which port failed, its target and why.
void PrnReportFault();

// The sequence stored for a keyword.
const std::string& PrnCodeTable(PrnCode code);
// The keyword's code, or PrnCode::kCount when it is none.
PrnCode PrnCodeOf(std::string_view keyword);

}  // namespace qz
