// The login session this process belongs to. An elevated program still runs in the session of
// the user who started it, so the session tells that user's processes apart from those of other
// users signed in to the same machine, which an administrator could otherwise end as well.
#pragma once

#include <optional>

namespace orvelle::platform {

// Windows: this process's Remote Desktop Services session (ProcessIdToSessionId). Linux: its
// POSIX session (getsid). Nothing when the system does not tell.
std::optional<unsigned> current_session_id();

}  // namespace orvelle::platform
