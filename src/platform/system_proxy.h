// The proxy the user's Internet settings give for an address: the one the program's own HTTP
// requests go through, so that programs it starts which make requests of their own (npm) can
// be handed the same.
#pragma once

#include <optional>
#include <string>

namespace orvelle::platform {

struct ProxySetting {
  // As WinHTTP writes proxy lists: "host:port", "http=host:port;https=host:port", entries
  // separated by ";" or blanks. Empty: a direct connection.
  std::string servers;
  // Hosts reached directly, as WinHTTP writes them ("<local>;*.example.com").
  std::string bypass;
  bool operator==(const ProxySetting&) const = default;
};

// The user's proxy for `url`: from their proxy script or automatic detection when they ask
// for it, else their fixed proxy. Nothing when the settings name none (or, outside Windows,
// always: there the usual *_proxy variables are the settings, and children inherit them).
std::optional<ProxySetting> user_proxy_for(const std::string& url);

}  // namespace orvelle::platform
