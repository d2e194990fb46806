// The one host context of a run: the settings and the drive map built from
// them at start-up. Tests build it again with their own environment.
#pragma once

#include <functional>
#include <string>

#include "platform/host/text/cp437.h"
#include "platform/host/dos/drives.h"
#include "platform/host/frame/settings.h"
#include "platform/host/text/user_text.h"

namespace qz::platform {

struct Host {
  HostSettings settings;
  DriveMap drives;
};

// Builds the host context from the process environment and the host's
// current directory; bad settings are reported on standard error.
// (ProgramInit adds the settings files.)
void InitHost();

// Builds it from the given environment and directory (for tests).
// startDrive: when mapped, the current drive, at its root.
void InitHost(const EnvLookup& env, const std::string& hostCwd,
              const std::function<void(const std::string&)>& report, char startDrive = 0);

Host& TheHost();

// The host's current directory ("/" when it cannot be read).
std::string HostCwd();


}  // namespace qz::platform
