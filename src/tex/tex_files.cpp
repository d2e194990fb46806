// The library's frame: its state, the table of ten file slots, start-up
// and release, opening and closing files, and the pending error code.
#include <algorithm>
#include <utility>

#include "platform/host/sys/heap.h"
#include "tex/tex_internal.h"

namespace qz {

using namespace tex_detail;

namespace tex_detail {

TexState& Tex() {
  static TexState state;
  return state;
}

void FreeSlot(TexFileSlot& slot) {
  MemFileFree(slot.image);
  slot.file.Close();
  slot.open = 0;
  slot.base = 0;
  slot.count = 0;
  slot.current = 0;
  slot.loadMode = kTexFromDisk;
}

}  // namespace tex_detail

namespace {

// An unfetched platform I/O error stops the gated operations.
bool Blocked() { return Tex().errorCode > 0; }

void ReleaseAll() {
  TexState& t = Tex();
  for (TexFileSlot& slot : t.slots) FreeSlot(slot);
  t.slotsPresent = false;
  t.slotReserve.Reset();
  t.lineIndex.Reset();
}

std::string FullName(std::string_view name) {
  const std::string& dir = Tex().directory;
  std::string full = dir;
  if (!dir.empty() && dir.back() != '\\') full += '\\';
  // Not cut: a name past the DOS limit is not found, never another one.
  full += name;
  return full;
}

}  // namespace

void TexStart() {
  ReleaseAll();
  TexState& t = Tex();
  t.initialised = false;
  t.errorCode = 0;
  t.reportOn = true;
  t.errorHook = nullptr;
  t.currentFile = 0;
  t.directory.clear();
  t.loadMode = kTexFromDisk;
  t.fill = 1;
  ForgetCache();
}

void TexSetError(std::int16_t code) {
  TexState& t = Tex();
  t.errorCode = code;
  if (t.reportOn) (t.errorHook != nullptr ? t.errorHook : TexErrorReport)();
}

std::int16_t TexResult() { return std::exchange(Tex().errorCode, std::int16_t{0}); }

void TexReportOff() { Tex().reportOn = false; }

void TexSetErrorHook(TexHook hook) { Tex().errorHook = hook; }

void TexSetDirectory(std::string_view directory) {
  Tex().directory = std::string(directory);
}

void TexSetLoadMode(std::uint8_t mode) {
  if (mode == kTexFromDisk || mode == kTexInMemory) Tex().loadMode = mode;
}

void TexSelectFile(int n) {
  if (n < 0 || n > kTexMaxFiles) {
    TexSetError(kTexInvalidFileNumber);
    return;
  }
  Tex().currentFile = n;
}

int TexCurrentFile() { return Tex().currentFile; }

void TexInit() {
  if (Blocked()) return;
  TexState& t = Tex();
  if (t.initialised) {
    TexSetError(kTexAlreadyInited);
    return;
  }
  t.directory.clear();
  t.currentFile = 0;
  t.loadMode = kTexFromDisk;
  ReleaseAll();
  t.fill = 1;
  ForgetCache();
  // An entry is read only once written (those of the open files lie below
  // the fill counter), so the index is not cleared, and pages the texts
  // do not reach stay untouched; the slot reserve is only counted.
  if (platform::HeapMaxAvail() <= static_cast<std::int64_t>(kIndexBytes) ||
      !t.lineIndex.AllocateUnfilled(kIndexBytes)) {
    TexSetError(kTexHeapOverflow);
    return;
  }
  if (platform::HeapMaxAvail() <= static_cast<std::int64_t>(kSlotTableBytes) ||
      !t.slotReserve.AllocateUnfilled(kSlotTableBytes)) {
    t.lineIndex.Reset();
    TexSetError(kTexHeapOverflow);
    return;
  }
  t.slotsPresent = true;
  t.initialised = true;
}

void TexDone() {
  TexClose(0);
  // Whatever TexClose could not do (a pending I/O error, a failing close),
  // nothing the library holds outlives it.
  if (Tex().initialised) ReleaseAll();
  Tex().initialised = false;
}

void TexOpen(std::string_view name, std::int16_t& fileNumber) {
  if (Blocked()) return;
  TexState& t = Tex();
  if (!t.initialised) {
    TexSetError(kTexNotInited);
    return;
  }
  const std::uint16_t fillBefore = t.fill;
  const auto freeSlot = std::find_if(t.slots.begin(), t.slots.end(), [](const TexFileSlot& s) { return s.open == 0; });
  if (freeSlot == t.slots.end()) {
    TexSetError(kTexNoFreeFile);
    return;
  }
  const int n = static_cast<int>(freeSlot - t.slots.begin()) + 1;
  TexFileSlot& slot = *freeSlot;
  fileNumber = static_cast<std::int16_t>(n);
  const std::string full = FullName(name);
  if (const platform::IoCode code = slot.file.Open(full, platform::OpenMode::kRead); code != platform::kOk) {
    fileNumber = 0;
    TexSetError(code);
    return;
  }
  slot.loadMode = t.loadMode;
  t.loadMode = kTexFromDisk;
  // Every way out below leaves a free slot holding nothing.
  const auto fail = [&slot](std::int16_t code) {
    FreeSlot(slot);
    TexSetError(code);
  };
  if (slot.loadMode == kTexInMemory) {
    if (const platform::IoCode code = slot.file.Close(); code != platform::kOk) return fail(code);
    slot.image = MemFileLoad(full);
    if (!slot.image) {
      slot.loadMode = kTexFromDisk;
      if (const platform::IoCode code = slot.file.Open(full, platform::OpenMode::kRead); code != platform::kOk) {
        return fail(code);
      }
    }
  }
  t.currentFile = n;
  slot.base = static_cast<std::uint16_t>(t.fill - 1);
  if (const std::int16_t code = IndexFile(n); code != 0) {
    t.fill = fillBefore;
    return fail(code);
  }
  slot.count = static_cast<std::uint16_t>(t.fill - slot.base - 2);
  slot.open = 1;
  slot.current = 1;
}

void TexClose(int n) {
  if (Blocked()) return;
  TexState& t = Tex();
  if (!t.initialised) {
    TexSetError(kTexNotInited);
    return;
  }
  if (n < 0 || n > kTexMaxFiles) {
    TexSetError(kTexInvalidFileNumber);
    return;
  }
  const int first = n == 0 ? 1 : n;
  const int last = n == 0 ? kTexMaxFiles : n;
  for (int i = first; i <= last; ++i) {
    TexFileSlot& slot = Slot(i);
    if (slot.open == 0) {
      if (n == 0) continue;
      TexSetError(kTexFileNotInited);
      return;
    }
    if (slot.loadMode == kTexInMemory) {
      MemFileFree(slot.image);
    } else if (const platform::IoCode code = slot.file.Close(); code != platform::kOk) {
      TexSetError(code);
      return;
    }
    RemoveEntries(i);
    FreeSlot(slot);
  }
}

}  // namespace qz
