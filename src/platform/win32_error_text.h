// The system's own text for a Win32 error code, for log lines and error messages
// ("Access is denied. (5)"; "error 1234" when the system has no text for it). Windows only.
#pragma once

#include <string>

namespace orvelle::platform {

std::string win32_error_text(unsigned long code);

}  // namespace orvelle::platform
