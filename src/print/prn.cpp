#include "print/prn.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "common/str.h"
#include "platform/host/dos/files.h"
#include "platform/host/dos/lpt.h"
#include "platform/host/frame/program.h"
#include "platform/printer/printer_port.h"

namespace qz {

std::string prnDevice;
std::uint8_t prnPortNumber = 0;
bool prnNotPort = false;
std::int16_t prnError = 0;
std::uint16_t prnLineCount = 0;
const std::string prnFormFeed = "\x0C";
const std::string prnCarriageReturn = "\r";

namespace {

constexpr std::uint8_t kOtherDevice = 255;

// Keywords in the order of PrnCode. SCHÖN is written with the capital
// umlaut of code page 437, as the upper-casing leaves umlauts alone.
constexpr std::array<std::string_view, static_cast<std::size_t>(PrnCode::kCount)> kKeywords = {
    "INIT1", "INIT2", "INIT3", "ZEILE", "SEITE", "RANDR", "RANDL", "REINIT",
    "ELITE", "PICA", "SCH\x99N", "NORMAL", "SCHMALEIN", "SCHMALAUS", "BREITEIN", "BREITAUS",
    "FETTEIN", "FETTAUS", "DOPPELEIN", "DOPPELAUS", "HOCHEIN", "HOCHAUS", "TIEFEIN", "TIEFAUS",
    "UNTEREIN", "UNTERAUS", "KURSIVEIN", "KURSIVAUS",
};

std::array<std::string, static_cast<std::size_t>(PrnCode::kCount)> prnCodes;

// The open device; a run that ends early leaves it open until the program
// ends, when it is finished and closed with everything sent.
std::unique_ptr<platform::PrinterOutput> prnOutput;
bool prnDeviceFault = false;
// The code of the device's first failure: what every send answers after it.
platform::IoCode prnDeviceCode = platform::kOk;

// Between PrnOpen and the first sheet's bytes the device is not opened yet:
// a run that prints no sheet (nothing matched, the first sheet could not
// be loaded) leaves its file, command or device untouched. The initial
// sequences wait among the gathered sends.
bool prnHeld = false;

// The sends not yet written: a page goes to the device in a few writes
// instead of one a piece. PrnFlush writes them, and the console has them
// written before it shows anything or waits, and every end before it ends.
std::string prnGathered;
constexpr std::size_t kGatherLimit = 16 * 1024;

// Keeps a failure of the device in view; `code` is its result.
void NoteDevice(platform::IoCode code) {
  if (code == platform::kOk) return;
  if (!prnDeviceFault) prnDeviceCode = code;
  prnDeviceFault = true;
}

// A whole number of the definition file: decimal with an optional sign,
// or hexadecimal behind "$".
bool ReadWholeNumber(std::string_view word, long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  int base = 10;
  if (i < word.size() && word[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= word.size()) return false;
  long v = 0;
  for (; i < word.size(); ++i) {
    const char c = word[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return false;
    v = v * base + digit;
    if (v > INT_MAX) return false;  // beyond a long integer: not a number
  }
  value = negative ? -v : v;
  return true;
}

// Opens the held device for the first sheet's bytes.
void OpenHeld() {
  prnHeld = false;
  NoteDevice(platform::OpenPrinter(prnDevice, prnOutput));
}

// After the device failed, nothing more is sent: the run ends at the
// driver's next look at the device.
void SendRaw(std::string_view bytes, std::string_view ending = {}) {
  if (prnHeld) OpenHeld();
  if (!prnOutput) {
    prnError = platform::kFileNotOpen;
    NoteDevice(prnError);
    return;
  }
  prnError = prnDeviceCode;
  if (prnDeviceFault) return;
  prnGathered += bytes;
  prnGathered += ending;
  if (prnGathered.size() >= kGatherLimit) PrnFlush();
}

}  // namespace

void PrnInit() {
  prnDevice = "LPT1";
  prnPortNumber = 0;
  prnNotPort = false;
  prnError = 0;
  prnLineCount = 0;
  for (auto& code : prnCodes) code.clear();
  prnOutput.reset();
  prnHeld = false;
  prnGathered.clear();
  prnDeviceCode = platform::kOk;
  prnDeviceFault = false;
}

const std::string& PrnCodeTable(PrnCode code) { return prnCodes[static_cast<std::size_t>(code)]; }

PrnCode PrnCodeOf(std::string_view keyword) {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    if (kKeywords[i] == keyword) return static_cast<PrnCode>(i);
  }
  return PrnCode::kCount;
}

void PrnStripComment(std::string& s) {
  if (const auto at = s.find("/*"); at != std::string::npos) s.resize(at);
}

std::int16_t PrnParseLine(std::string_view line, std::string& keyword, std::string& sequence) {
  std::string text(line);
  PrnStripComment(text);
  StrTrimLeft(text);
  StrTrimRight(text);
  const int words = StrWordCount(text);
  if (words > kPrnMaxWords) return 1;
  keyword = StrUpper(StrWord(text, 1));
  sequence.clear();
  if (keyword == "NAME") {
    sequence = StrWord(text, 2);
    StrTrimLeft(sequence);
    StrTrimRight(sequence);
    prnNotPort = platform::LptPort(sequence) < 0;
    return 0;
  }
  for (int i = 2; i <= words; ++i) {
    long value = 0;
    if (!ReadWholeNumber(StrWord(text, i), value)) {
      sequence.clear();
      return 2;
    }
    sequence += static_cast<char>(static_cast<unsigned long>(value) & 0xFF);
  }
  return 0;
}

std::int16_t PrnAssignKey(std::string_view keyword, std::string_view sequence) {
  if (keyword == "NAME") {
    prnDevice = std::string(sequence.substr(0, kPrnMaxDeviceName));
    return 0;
  }
  const PrnCode code = PrnCodeOf(keyword);
  if (code == PrnCode::kCount) return 1;
  prnCodes[static_cast<std::size_t>(code)] = std::string(sequence.substr(0, kPrnMaxCode));
  return 0;
}

namespace {

// Reads the lines of an open definition file into the settings; the first
// faulty line ends the reading with its code in prnError. True when the
// file was read to its end (or to the line after the last one allowed).
bool ReadDefinitionLines(platform::TextReader& file) {
  platform::IoCode code = 0;
  while (prnLineCount <= kPrnMaxDefinitionLines && !file.AtEnd(code)) {
    ++prnLineCount;
    std::string line, keyword, sequence;
    if (const platform::IoCode rc = file.ReadLine(line); rc != 0) {
      prnError = rc;
      return false;
    }
    if (PrnParseLine(StrUpper(line), keyword, sequence) != 0) {
      prnError = kPrnBadLine;
      return false;
    }
    if (!keyword.empty() && PrnAssignKey(keyword, sequence) != 0) {
      prnError = kPrnUnknownKeyword;
      return false;
    }
  }
  prnError = code;
  return code == 0;
}

// Reads the definition file. The settings read before a fault stay in
// force; the port number follows the device only after a whole reading.
void ReadDefinition(std::string_view name) {
  platform::TextReader file;
  prnError = file.Open(name);
  if (prnError != 0) return;
  platform::IoCode code = 0;
  if (file.AtEnd(code)) {
    prnError = code != 0 ? code : kPrnDefinitionEmpty;
    file.Close();
    return;
  }
  if (!ReadDefinitionLines(file)) {
    file.Close();
    return;
  }
  prnError = file.Close();
  if (prnError != 0) return;
  if (prnLineCount > kPrnMaxDefinitionLines) {
    prnError = kPrnDefinitionTooLong;
    return;
  }
  const int port = platform::LptPort(prnDevice);
  prnPortNumber = port < 0 ? kOtherDevice : static_cast<std::uint8_t>(port);
}

}  // namespace

void PrnOpen(std::string_view definitionFile) {
  prnLineCount = 0;
  // An empty name (from the product's text file) reads no definition: the
  // defaults apply and the device is opened as usual.
  if (!definitionFile.empty()) ReadDefinition(definitionFile);
  if (!PrnReady()) {
    prnError = kPrnNotReady;
    return;
  }
  // The device is opened when the first sheet's bytes go out (prnHeld); a
  // device that cannot be opened then is a fault of the device.
  prnError = 0;
  prnHeld = true;
  if (!prnNotPort) {
    for (PrnCode code : {PrnCode::kInit1, PrnCode::kInit2, PrnCode::kInit3, PrnCode::kZeile, PrnCode::kSeite,
                         PrnCode::kRandR, PrnCode::kRandL}) {
      prnGathered += PrnCodeTable(code);
    }
  }
  platform::SetGatheredOutput(&PrnFlush);
}

void PrnClose() {
  if (prnHeld) {
    // No sheet went out: nothing is opened, the reset codes are not sent.
    prnHeld = false;
    prnGathered.clear();
    prnError = 0;
    return;
  }
  if (!PrnReady()) {
    prnError = kPrnNotReady;
    return;
  }
  if (!prnNotPort) PrnSend(PrnCodeTable(PrnCode::kReinit));
  if (!prnOutput) {
    prnError = platform::kFileNotOpen;
    NoteDevice(prnError);
    return;
  }
  PrnFlush();
  const platform::IoCode closed = prnOutput->Close();
  prnError = prnDeviceFault ? prnDeviceCode : closed;
  NoteDevice(closed);
  prnOutput.reset();
}

void PrnFlush() {
  if (prnHeld || prnGathered.empty() || !prnOutput) return;
  const platform::IoCode code = prnOutput->Write(prnGathered);
  prnGathered.clear();
  if (code != platform::kOk) {
    prnError = code;
    NoteDevice(code);
  }
}

bool PrnReady() { return platform::PrinterStatus(prnPortNumber) == platform::kPrinterReady; }

void PrnSend(std::string_view s) {
  if (s.empty()) return;
  SendRaw(s);
}

void PrnSendLine(std::string_view s) { SendRaw(s, "\r\n"); }

bool PrnDeviceFailed() { return prnDeviceFault; }

void PrnReportFault() { platform::ReportPrinterFault(); }

std::int16_t PrnResult() {
  const std::int16_t code = prnError;
  prnError = 0;
  return code;
}

}  // namespace qz
