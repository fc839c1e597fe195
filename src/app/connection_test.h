// The provider connection test of the key entry pages: one tiny chat request in the Anthropic
// Messages format to the provider's endpoint, sent with the key first as "x-api-key" and then,
// only if that is refused as unauthorised or forbidden, as a Bearer token. The outcome is a
// success flag and the text the page shows.
//
// The key never appears in a message of ours; the only text that is not ours is the provider's
// own error body (its first 200 characters) and the HTTP client's failure description.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvelle::app {

inline constexpr std::string_view kConnectionTestPath = "/v1/messages";
inline constexpr std::string_view kConnectionTestModel = "MiniMax-M2.7";
// Bounds connecting and each wait for data, per request.
inline constexpr std::chrono::milliseconds kConnectionTestTimeLimit{15000};

inline constexpr std::string_view kConnectionTestSucceeded = "连接成功！";
inline constexpr std::string_view kConnectionTestMissingInput = "Base URL 和 API Key 为必填项。";
inline constexpr std::string_view kConnectionTestInvalidBaseUrl = "无效的 Base URL。";

struct ConnectionTestResult {
  bool success = false;
  std::string message;

  friend bool operator==(const ConnectionTestResult&, const ConnectionTestResult&) = default;
};

// Blocks for up to two request exchanges and never throws for a failed exchange: every outcome
// is a result. `base_url` and `api_key` are expected already trimmed; `model_id` is trimmed
// here, and an empty one means the default model. `test_path` is appended to the base URL (with
// its trailing slashes removed) as it is, after a leading "/" is supplied when missing.
ConnectionTestResult test_connection(std::string_view base_url, std::string_view api_key, std::string_view model_id,
                                     std::string_view test_path = kConnectionTestPath,
                                     std::chrono::milliseconds time_limit = kConnectionTestTimeLimit);

}  // namespace orvelle::app
