// The backend-independent half of the HTTP client: header look-ups, Content-Length accounting
// and the text parsing both backends share.
#include "platform/http_client.h"

#include <limits>

#include "platform/http_client_detail.h"

namespace orvelle::platform {
namespace {

constexpr std::string_view BLANKS = " \t\r\n";

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(BLANKS);
  return text.substr(first, last - first + 1);
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool http_header_name_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  text = trim_blanks(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

HttpResponse::HttpResponse(int status, std::string reason, HttpHeaders headers, std::unique_ptr<BodyStream> body,
                           bool body_expected)
    : status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)),
      body_(std::move(body)),
      body_expected_(body_expected) {
  // With chunked framing the length header (if any) says nothing about the bytes to come.
  if (!header("Transfer-Encoding")) {
    if (const auto length = header("Content-Length")) content_length_ = parse_content_length(*length);
  }
}

HttpResponse::~HttpResponse() = default;
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers_) {
    if (http_header_name_equals(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t HttpResponse::read(char* buffer, std::size_t size) {
  if (ended_ || size == 0 || !body_) return 0;
  const std::size_t got = body_->read(buffer, size);
  bytes_read_ += got;
  if (got > 0) return got;
  ended_ = true;
  // Neither backend reliably reports a connection that closes early on a body of announced
  // length, so the count is checked here.
  if (body_expected_ && content_length_ && bytes_read_ < *content_length_) {
    throw HttpError(HttpFailureKind::receive, false,
                    "the connection closed after " + std::to_string(bytes_read_) + " of " +
                        std::to_string(*content_length_) + " body bytes");
  }
  return 0;
}

std::string HttpResponse::read_all(std::size_t max_bytes) {
  const auto too_long = [max_bytes] {
    return HttpError(HttpFailureKind::receive, false,
                     "the body is longer than " + std::to_string(max_bytes) + " bytes");
  };
  if (body_expected_ && content_length_ && *content_length_ > max_bytes) throw too_long();
  std::string all;
  char buffer[16384];
  while (const std::size_t got = read(buffer, sizeof buffer)) {
    if (got > max_bytes - all.size()) throw too_long();
    all.append(buffer, got);
  }
  return all;
}

namespace http_detail {

std::optional<StatusLine> parse_status_line(std::string_view line) {
  line = strip_line_end(line);
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.size() < 3) return std::nullopt;
  StatusLine parsed;
  for (std::size_t i = 0; i < 3; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    parsed.status = parsed.status * 10 + (rest[i] - '0');
  }
  rest.remove_prefix(3);
  if (!rest.empty() && rest.front() != ' ') return std::nullopt;
  if (!rest.empty()) rest.remove_prefix(1);
  parsed.reason = std::string(rest);
  return parsed;
}

std::optional<std::pair<std::string, std::string>> parse_header_line(std::string_view line) {
  line = strip_line_end(line);
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim_blanks(line.substr(0, colon));
  if (name.empty()) return std::nullopt;
  return std::pair{std::string(name), std::string(trim_blanks(line.substr(colon + 1)))};
}

bool status_has_no_body(int status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void continue_after_redirect(int status, std::string& method, std::string& body) {
  if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
    if (method != "HEAD") method = "GET";
    body.clear();
  }
}

void drop_credentials(HttpHeaders& headers) {
  std::erase_if(headers, [](const auto& header) {
    return http_header_name_equals(header.first, "Authorization") || http_header_name_equals(header.first, "Cookie") ||
           http_header_name_equals(header.first, "x-api-key");
  });
}

}  // namespace http_detail
}  // namespace orvelle::platform
