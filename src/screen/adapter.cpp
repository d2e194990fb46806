#include "screen/adapter.h"

#include "platform/console/console.h"

namespace qz {
// Nothing to set up: the platform answers each detection afresh.
void AdapterInit() {}

std::uint8_t VidDetectAdapter() {
  const int code = platform::Con().Adapter();
  return static_cast<std::uint8_t>(code >= 0 && code <= 10 ? code : 0);
}

}  // namespace qz
