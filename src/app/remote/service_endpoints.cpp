#include "app/remote/service_endpoints.h"

#include <mutex>
#include <utility>

#include "app/startup/test_mode.h"

#ifndef ORVELLE_SERVICE_HOST
#error "ORVELLE_SERVICE_HOST is set by the build (src/CMakeLists.txt)"
#endif
#ifndef ORVELLE_SERVICE_TEST_HOST
#error "ORVELLE_SERVICE_TEST_HOST is set by the build (src/CMakeLists.txt)"
#endif

namespace orvelle::app {
namespace {

// Set before the threads that read it exist, but a lock keeps a late change well defined.
struct BaseOverride {
  std::mutex mutex;
  std::string url;
};

BaseOverride& base_override() {
  static auto* value = new BaseOverride;  // outlives the detached threads that read it
  return *value;
}

}  // namespace

std::string service_production_host() { return ORVELLE_SERVICE_HOST; }
std::string service_test_host() { return ORVELLE_SERVICE_TEST_HOST; }

void set_service_base_url(std::string base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
  auto& value = base_override();
  std::lock_guard lock(value.mutex);
  value.url = std::move(base_url);
}

std::string service_base_url() {
  {
    auto& value = base_override();
    std::lock_guard lock(value.mutex);
    if (!value.url.empty()) return value.url;
  }
  return "https://" + (TEST_MODE ? service_test_host() : service_production_host());
}

std::string get_info_url() { return service_base_url() + "/info.json"; }
std::string get_config_url() { return service_base_url() + "/config.json"; }
std::string get_report_url() { return service_base_url() + "/report"; }

}  // namespace orvelle::app
