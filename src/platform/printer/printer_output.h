// An open printer device: what the printer ports hand out and what the
// virtual printer writes its PDF into.
#pragma once

#include <string_view>

#include "platform/host/dos_error.h"

namespace qz::platform {

class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  // Every Write reaches its target at once.
  virtual IoCode Write(std::string_view bytes) = 0;
  // Finishes the output: the file is closed, the command has ended.
  virtual IoCode Close() = 0;
  // The descriptor written to, for a process that must keep it open;
  // -1 when the output is no single descriptor.
  virtual int Descriptor() const { return -1; }
};

}  // namespace qz::platform
