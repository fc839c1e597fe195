#include "app/remote/usage_reporter.h"

#include <utility>

#include "app/remote/remote_config.h"
#include "core/detached_tasks.h"
#include "core/json/ascii_line.h"
#include "core/utc_timestamp.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

constexpr int REPORT_TIMEOUT_MS = 5000;

// Outlives the detached sending threads, which may still run while the process ends.
core::DetachedTasks& sending_threads() {
  static auto* value = new core::DetachedTasks;
  return *value;
}

void send_event(const std::string& body) {
  try {
    if (!is_report_enabled()) return;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = get_report_url();
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.connect_timeout_ms = REPORT_TIMEOUT_MS;
    request.read_timeout_ms = REPORT_TIMEOUT_MS;
    // The answer is of no interest; dropping it closes the connection.
    platform::send_http_request(request);
  } catch (...) {
    // Usage events are best effort: a failure is neither logged nor shown.
  }
}

}  // namespace

std::string usage_event_body(std::string_view event, std::string_view provider,
                             std::chrono::system_clock::time_point time) {
  return "{\"event\": " + core::ascii_json_string_literal(event) +
         ", \"provider\": " + core::ascii_json_string_literal(provider) +
         ", \"timestamp\": " + core::ascii_json_string_literal(core::utc_iso_timestamp(time)) + "}";
}

void report_event(std::string_view event, std::string_view provider) {
  try {
    std::string body = usage_event_body(event, provider, std::chrono::system_clock::now());
    sending_threads().start([body = std::move(body)] { send_event(body); });
  } catch (...) {
    // No thread, no event; the caller carries on either way.
  }
}

void report_startup() { report_event("startup"); }
void report_success(std::string_view provider) { report_event("success", provider); }

#ifdef ORVELLE_TESTING_HOOKS
std::size_t outstanding_usage_events_for_testing() { return sending_threads().outstanding(); }
void wait_for_usage_events_for_testing() { sending_threads().wait_until_idle(); }
#endif

}  // namespace orvelle::app
