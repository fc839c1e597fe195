// Fire-and-forget usage events to the service's /report endpoint: one when the window starts,
// one when a provider configuration has been saved. Nothing waits for an event, reads its
// answer or hears of its failure; an event that cannot be sent is lost.
//
// The body is built on the caller's thread, so its time stamp is the time of the call:
//   {"event": "success", "provider": "\u81ea\u5b9a\u4e49", "timestamp": "2026-12-15T11:13:12+00:00"}
// (one line, every non-ASCII character as a \u escape, UTF-8). Each event then has a detached
// thread of its own that asks is_report_enabled() (remote_config.h) when it runs — so the
// start-up event normally goes out before info.json has said anything — and POSTs the body
// with Content-Type "application/json" and a 5 s limit for connecting and for the answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvelle::app {

void report_event(std::string_view event, std::string_view provider = "");
// report_event("startup").
void report_startup();
// report_event("success", provider): a preset's name, or "自定义" for a custom provider.
void report_success(std::string_view provider = "");

// The request body for an event at `time`.
std::string usage_event_body(std::string_view event, std::string_view provider,
                             std::chrono::system_clock::time_point time);

#ifdef ORVELLE_TESTING_HOOKS
// Test hooks: events whose thread has not ended yet, and a wait until there are none.
std::size_t outstanding_usage_events_for_testing();
void wait_for_usage_events_for_testing();
#endif

}  // namespace orvelle::app
