// The one mutex that guards every getenv/setenv/environ access made by our own code on
// POSIX systems (the C library's environment functions are not thread-safe).
#pragma once

#include <mutex>

namespace orvelle::platform {

std::mutex& environment_mutex();

}  // namespace orvelle::platform
