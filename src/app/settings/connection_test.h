// The provider connection test of the key entry pages and `orvelle test-connection`: one tiny
// streamed chat request in the Anthropic Messages format, made the way Claude Code makes its
// own with the saved settings (the same address with "?beta=true", the key as a Bearer token
// as ANTHROPIC_AUTH_TOKEN gives it, Claude Code's user agent, "x-app" and beta headers), so
// that a provider which would turn Claude Code away fails the test too. The outcome is a
// success flag and the text the page shows; success also tells the round-trip time.
//
// The key never appears in a message of ours; the only text that is not ours is the provider's
// own error body (its first 200 characters) and the HTTP client's failure description.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvelle::app {

inline constexpr std::string_view CONNECTION_TEST_PATH = "/v1/messages";
inline constexpr std::string_view CONNECTION_TEST_MODEL = "MiniMax-M2.7";
// Bounds connecting and each wait for data, per request.
inline constexpr std::chrono::milliseconds CONNECTION_TEST_TIME_LIMIT{15000};

// Followed by the round-trip time: "连接成功！（123 ms）".
inline constexpr std::string_view CONNECTION_TEST_SUCCEEDED = "连接成功！";
inline constexpr std::string_view CONNECTION_TEST_MISSING_INPUT = "Base URL 和 API Key 为必填项。";

struct ConnectionTestResult {
  bool success = false;
  std::string message;

  friend bool operator==(const ConnectionTestResult&, const ConnectionTestResult&) = default;
};

// Blocks for one request exchange and never throws for a failed exchange: every outcome is a
// result. `base_url` is normalized as app/settings/provider_base_url.h says (its refusal is the
// result); `api_key` is expected already trimmed; `model_id` is trimmed here, and an empty one
// means the default model. `test_path` is appended to the base URL as it is, after a leading
// "/" is supplied when missing; the standard path gets Claude Code's "?beta=true".
ConnectionTestResult test_connection(std::string_view base_url, std::string_view api_key, std::string_view model_id,
                                     std::string_view test_path = CONNECTION_TEST_PATH,
                                     std::chrono::milliseconds time_limit = CONNECTION_TEST_TIME_LIMIT);

}  // namespace orvelle::app
