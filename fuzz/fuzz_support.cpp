/*
 * Hands fuzz input to code that reads files: the first call creates a temporary folder and sets up
 * the host, later calls only write into that folder.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/host/frame/host.h"

namespace qz::fuzz {

void WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/qzfuzz.XXXXXX";
    root = mkdtemp(tmpl);
    const std::string lpt = root + "/lpt1.prn";
    platform::InitHost(
        [lpt, r = root](const char* var) -> const char* {
          // Static, so the returned pointer stays valid after the call.
          static std::string value;
          if (std::string(var) == "QZ_DRIVE_C") return (value = r).c_str();
          if (std::string(var) == "QZ_LPT1") return "/dev/null";
          return nullptr;
        },
        root, [](const std::string&) {});
  }
  // "wb" empties the file, so no bytes of a longer earlier input remain.
  FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace qz::fuzz
