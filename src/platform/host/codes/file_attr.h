// The attribute byte of a DOS directory entry.
#pragma once

#include <cstdint>

namespace qz::platform {

enum FileAttr : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrAny = 0x3F,
};

}  // namespace qz::platform
