#include "app/connection_test.h"

#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_ascii_line.h"
#include "core/utf.h"
#include "core/utf8_replacing_decoder.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

using platform::HttpError;
using platform::HttpFailureKind;
using platform::HttpHeaders;

// How much of a provider's error body the user gets to see.
constexpr std::size_t kErrorBodyCharacters = 200;
// No character takes more than four bytes, and a malformed subpart is decided within the bytes
// of the sequence it starts, so this many bytes always decode to the first 200 characters of the
// whole body. Reading no further keeps an endless error body from holding the test up.
constexpr std::size_t kErrorBodyBytes = kErrorBodyCharacters * 4;

constexpr std::string_view kAnthropicVersion = "2023-06-01";

std::string request_body(const std::string& model) {
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["role"] = "user";
  message["content"] = "hi";
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["model"] = model;
  body["messages"] = nlohmann::ordered_json::array({message});
  body["max_tokens"] = 5;
  return core::write_ascii_json_line(body);
}

// The two ways of sending the key, in the order they are tried.
std::array<HttpHeaders, 2> key_header_variants(std::string_view api_key) {
  const std::string key(api_key);
  return {
      HttpHeaders{{"x-api-key", key}, {"anthropic-version", std::string(kAnthropicVersion)}},
      HttpHeaders{{"Authorization", "Bearer " + key}, {"anthropic-version", std::string(kAnthropicVersion)}},
  };
}

std::string error_body_excerpt(platform::HttpResponse& response) {
  std::string bytes;
  char buffer[kErrorBodyBytes];
  while (bytes.size() < kErrorBodyBytes) {
    const std::size_t got = response.read(buffer, kErrorBodyBytes - bytes.size());
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  std::u32string text = core::decode_utf8_replacing(bytes);
  if (text.size() > kErrorBodyCharacters) text.resize(kErrorBodyCharacters);
  return core::utf32_to_utf8(text);
}

std::string status_line_text(const platform::HttpResponse& response) {
  return "HTTP " + std::to_string(response.status()) + ": " + response.reason();
}

}  // namespace

ConnectionTestResult test_connection(std::string_view base_url, std::string_view api_key, std::string_view model_id,
                                     std::string_view test_path, std::chrono::milliseconds time_limit) {
  if (base_url.empty() || api_key.empty()) return {false, std::string(kConnectionTestMissingInput)};

  std::string_view base = base_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return {false, std::string(kConnectionTestInvalidBaseUrl)};

  std::string url(base);
  if (!test_path.empty() && test_path.front() != '/') url += '/';
  url += test_path;

  const std::string model = model_id.empty() ? std::string(kConnectionTestModel) : core::trim_unicode(model_id);
  const std::string body = request_body(model);
  const int limit_ms = static_cast<int>(time_limit.count());

  std::string refused_text;
  for (HttpHeaders& key_headers : key_header_variants(api_key)) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"User-Agent", "Brackwin/1.0"}};
    for (auto& header : key_headers) request.headers.push_back(std::move(header));
    request.body = body;
    request.connect_timeout_ms = limit_ms;
    request.read_timeout_ms = limit_ms;

    try {
      platform::HttpResponse response = platform::send_http_request(request);
      const int status = response.status();
      if (status == 200) return {true, std::string(kConnectionTestSucceeded)};
      if (status >= 200 && status < 300) return {false, status_line_text(response)};

      std::string text = status_line_text(response) + " — " + error_body_excerpt(response);
      if (status != 401 && status != 403) return {false, std::move(text)};
      refused_text = std::move(text);
    } catch (const HttpError& error) {
      // Reading an error body fails as a receive failure too, and is reported the same way.
      const char* prefix = error.kind() == HttpFailureKind::connect ? "连接失败: " : "错误: ";
      return {false, prefix + std::string(error.what())};
    } catch (const std::exception& error) {
      return {false, "错误: " + std::string(error.what())};
    }
  }
  return {false, refused_text};
}

}  // namespace orvelle::app
