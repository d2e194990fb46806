/*
 * Stands in for a terminal: typed bytes go through InputDecoder into the machine, and the
 * console's cells are read back as text or hex. Queued input arrives in Pump, at most one
 * TypeLater chunk per waiting call. Each Type call ends with Expire, so an escape sequence split
 * over two calls is not joined.
 */
#include "platform/console/memory_device.h"

#include "platform/console/input_decoder.h"
#include "platform/host/text/cp437.h"

namespace qz::platform {

MemoryDevice::MemoryDevice(Machine& m) : machine_(m), decoder_(std::make_unique<InputDecoder>()) {}
// Defined here because unique_ptr needs the complete InputDecoder to delete it.
MemoryDevice::~MemoryDevice() = default;

void MemoryDevice::Present(Console&) { ++presents; }

bool MemoryDevice::Pump(std::chrono::milliseconds wait) {
  waits.push_back(wait);
  if (wait.count() != 0 && onWait && machine_.keyboard.Empty()) onWait();
  // Checked after onWait, so a chunk the callback queues can arrive in this same pump.
  if (wait.count() != 0 && !later_.empty()) {
    const std::string bytes = later_.front();
    later_.erase(later_.begin());
    Type(bytes);
  }
  return !later_.empty();
}

void MemoryDevice::Type(std::string_view bytes) {
  std::vector<InputEvent> events;
  decoder_->Feed(bytes, events);
  decoder_->Expire(events);
  for (const InputEvent& e : events) DeliverInput(machine_, e);
}

void MemoryDevice::TypeLater(std::string_view bytes) { later_.emplace_back(bytes); }

std::string MemoryDevice::Row(int row) const {
  std::string line;
  for (int c = 1; c <= kScreenCols; ++c) AppendUtf8(line, Cp437Glyph(machine_.console.CharAt(c, row)));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string MemoryDevice::ScreenText() const {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) AppendUtf8(out, Cp437Glyph(machine_.console.CharAt(c, r)));
    out += '\n';
  }
  return out;
}

std::string MemoryDevice::ScreenAttrs() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const unsigned char a = machine_.console.AttrAt(c, r);
      // High nibble first: attribute 0x1F becomes "1F".
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

MemoryDevice& UseMemoryConsole(const ConsoleStart& start) {
  auto m = NewMachine(start);
  auto dev = std::make_unique<MemoryDevice>(*m);
  // Taken before the move empties dev; it stays valid only while the machine keeps this device.
  MemoryDevice& ref = *dev;
  m->device = std::move(dev);
  InstallMachine(std::move(m));
  return ref;
}

}  // namespace qz::platform
