#include "app/npm/npm_registry_probe.h"

#include <exception>

#include "platform/http_client.h"

namespace orvelle::app {

std::string npm_registry_probe_url(const std::string& registry_url, const std::string& package) {
  std::string url = registry_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/" + package;
}

bool check_npm_registry(const std::string& registry_url, const std::string& package,
                        std::chrono::milliseconds time_limit) {
  platform::HttpRequest request;
  request.url = npm_registry_probe_url(registry_url, package);
  request.headers = {{"User-Agent", "Brackwin/1.0"}, {"Accept", "application/json"}};
  request.connect_timeout_ms = static_cast<int>(time_limit.count());
  request.read_timeout_ms = static_cast<int>(time_limit.count());
  try {
    return platform::send_http_request(request).status() == 200;
  } catch (const std::exception&) {
    // Unreachable, refused, a bad certificate or a time-out: all mean "skip this registry".
    return false;
  }
}

}  // namespace orvelle::app
