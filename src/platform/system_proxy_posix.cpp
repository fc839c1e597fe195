#include "platform/system_proxy.h"

namespace orvelle::platform {

std::optional<ProxySetting> user_proxy_for(const std::string&) { return std::nullopt; }

}  // namespace orvelle::platform
