#include "platform/session.h"

#include <unistd.h>

namespace orvelle::platform {

std::optional<unsigned> current_session_id() {
  const pid_t session = getsid(0);
  if (session < 0) return std::nullopt;
  return static_cast<unsigned>(session);
}

}  // namespace orvelle::platform
