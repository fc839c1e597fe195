#include "platform/session.h"

#include <windows.h>

namespace orvelle::platform {

std::optional<unsigned> current_session_id() {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return std::nullopt;
  return static_cast<unsigned>(session);
}

}  // namespace orvelle::platform
