#include "platform/host/frame/host.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/host/dos/dir_cache.h"
#include "platform/host/sys/heap.h"
#include "platform/host/sys/sys_io.h"
#include "platform/host/text/cp437.h"
#include "platform/host/text/user_text.h"

namespace qz::platform {
namespace {

std::unique_ptr<Host>& Slot() {
  static std::unique_ptr<Host> host;
  return host;
}

// The drive map and the heap's limit, for the rooms below that use them:
// those of the host context, built at their first use.
[[maybe_unused]] const bool kNamed = [] {
  SetDriveMapSource([]() -> const DriveMap& { return TheHost().drives; });
  SetHeapLimitSource([] { return TheHost().settings.heapBytes; });
  return true;
}();

}  // namespace

// However deep: a directory past a fixed buffer must not become "/".
std::string HostCwd() {
  char* cwd = Sys().getcwd(nullptr, 0);
  if (cwd == nullptr) return "/";
  std::string path = cwd;
  std::free(cwd);
  return path;
}

void InitHost(const EnvLookup& env, const std::string& hostCwd,
              const std::function<void(const std::string&)>& report, char startDrive) {
  // A new run: directories are read afresh.
  ForgetAllListings();
  HostSettings settings = LoadSettings(env, hostCwd, report);
  DriveMap drives(settings.drives, hostCwd, startDrive);
  Slot() = std::make_unique<Host>(Host{std::move(settings), std::move(drives)});
}

void InitHost() {
  InitHost([](const char* name) { return std::getenv(name); }, HostCwd(), ReportOnStandardError);
}

Host& TheHost() {
  if (!Slot()) InitHost();
  return *Slot();
}

}  // namespace qz::platform
