#include "platform/session_user.h"

namespace orvelle::platform {

std::optional<SessionUser> find_session_user() { return SessionUser{}; }

}  // namespace orvelle::platform
