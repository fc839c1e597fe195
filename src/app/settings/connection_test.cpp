#include "app/settings/connection_test.h"

#include <cstddef>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/settings/provider_base_url.h"
#include "core/json/ascii_line.h"
#include "core/utf.h"
#include "core/utf8_replacing_decoder.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

using platform::HttpError;
using platform::HttpFailureKind;
using platform::HttpHeaders;

// How much of a provider's error body the user gets to see.
constexpr std::size_t ERROR_BODY_CHARACTERS = 200;
// No character takes more than four bytes, and a malformed subpart is decided within the bytes
// of the sequence it starts, so this many bytes always decode to the first 200 characters of the
// whole body. Reading no further keeps an endless error body from holding the test up.
constexpr std::size_t ERROR_BODY_BYTES = ERROR_BODY_CHARACTERS * 4;

constexpr std::string_view ANTHROPIC_VERSION = "2023-06-01";
// What Claude Code 2.1 sends with every request; some coding plans admit only Claude Code.
constexpr std::string_view CLAUDE_CODE_USER_AGENT = "claude-cli/2.1.0 (external, cli)";
constexpr std::string_view CLAUDE_CODE_BETA = "claude-code-20250219";
// Claude Code's own requests to the Messages endpoint carry this query.
constexpr std::string_view CLAUDE_CODE_QUERY = "?beta=true";

std::string request_body(const std::string& model) {
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["role"] = "user";
  message["content"] = "hi";
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["model"] = model;
  body["messages"] = nlohmann::ordered_json::array({message});
  body["max_tokens"] = 5;
  body["stream"] = true;
  return core::write_ascii_json_line(body);
}

HttpHeaders claude_code_headers(std::string_view api_key) {
  return {{"Content-Type", "application/json"},
          {"Accept", "application/json"},
          {"User-Agent", std::string(CLAUDE_CODE_USER_AGENT)},
          {"x-app", "cli"},
          {"Authorization", "Bearer " + std::string(api_key)},
          {"anthropic-version", std::string(ANTHROPIC_VERSION)},
          {"anthropic-beta", std::string(CLAUDE_CODE_BETA)}};
}

std::string succeeded_text(std::chrono::steady_clock::duration round_trip) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(round_trip).count();
  return std::string(CONNECTION_TEST_SUCCEEDED) + "（" + std::to_string(ms) + " ms）";
}

std::string error_body_excerpt(platform::HttpResponse& response) {
  std::string bytes;
  char buffer[ERROR_BODY_BYTES];
  while (bytes.size() < ERROR_BODY_BYTES) {
    const std::size_t got = response.read(buffer, ERROR_BODY_BYTES - bytes.size());
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  std::u32string text = core::decode_utf8_replacing(bytes);
  if (text.size() > ERROR_BODY_CHARACTERS) text.resize(ERROR_BODY_CHARACTERS);
  return core::utf32_to_utf8(text);
}

std::string status_line_text(const platform::HttpResponse& response) {
  return "HTTP " + std::to_string(response.status()) + ": " + response.reason();
}

}  // namespace

ConnectionTestResult test_connection(std::string_view base_url, std::string_view api_key, std::string_view model_id,
                                     std::string_view test_path, std::chrono::milliseconds time_limit) {
  if (base_url.empty() || api_key.empty()) return {false, std::string(CONNECTION_TEST_MISSING_INPUT)};

  auto normalized = normalize_base_url(base_url);
  if (auto* refusal = std::get_if<BaseUrlRefusal>(&normalized)) return {false, std::move(refusal->message)};

  std::string url = std::move(std::get<std::string>(normalized));
  if (!test_path.empty() && test_path.front() != '/') url += '/';
  url += test_path;
  if (test_path == CONNECTION_TEST_PATH) url += CLAUDE_CODE_QUERY;

  const std::string model = model_id.empty() ? std::string(CONNECTION_TEST_MODEL) : core::trim_unicode(model_id);
  const int limit_ms = static_cast<int>(time_limit.count());

  platform::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = claude_code_headers(api_key);
  request.body = request_body(model);
  request.connect_timeout_ms = limit_ms;
  request.read_timeout_ms = limit_ms;

  try {
    const auto started = std::chrono::steady_clock::now();
    platform::HttpResponse response = platform::send_http_request(request);
    const auto round_trip = std::chrono::steady_clock::now() - started;
    const int status = response.status();
    if (status == 200) return {true, succeeded_text(round_trip)};
    if (status >= 200 && status < 300) return {false, status_line_text(response)};
    return {false, status_line_text(response) + " — " + error_body_excerpt(response)};
  } catch (const HttpError& error) {
    // Reading an error body fails as a receive failure too, and is reported the same way.
    const char* prefix = error.kind() == HttpFailureKind::connect ? "连接失败: " : "错误: ";
    return {false, prefix + std::string(error.what())};
  } catch (const std::exception& error) {
    return {false, "错误: " + std::string(error.what())};
  }
}

}  // namespace orvelle::app
