// The native forms of a child's environment, used by the process launchers.
#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"

namespace orvelle::platform {

// Windows: the UTF-16 block for CreateProcessW with CREATE_UNICODE_ENVIRONMENT — every
// "name=value" ended by a NUL, sorted without regard to case, each name once, and one more
// NUL at the end. Entries whose name is empty or holds '=' past its first character (or a
// NUL anywhere) cannot be expressed and are left out.
std::wstring windows_environment_block(const EnvironmentMap& environment);

// POSIX: "name=value" entries for execve. With no map, a snapshot of this process's own
// environment taken under the environment lock (environ must not be read while another
// thread calls setenv).
std::vector<std::string> posix_environment_entries(const EnvironmentMap* environment);

}  // namespace orvelle::platform
