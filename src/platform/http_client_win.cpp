// WinHTTP backend of the HTTP client, used synchronously: WinHttpSendRequest connects and sends,
// WinHttpReceiveResponse waits for the head, and each body read waits in
// WinHttpQueryDataAvailable, which the receive time-out bounds on every wait, also after earlier
// bytes had arrived.
//
// Redirects are followed here rather than by WinHTTP: WinHTTP versions differ in which statuses
// they follow (Wine's leaves 303 and 308 alone and fails a POST that meets a 301 or 302), and one
// loop of our own behaves the same everywhere.
#include "platform/http_client.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utf.h"
#include "platform/http_client_detail.h"
#include "platform/system_proxy.h"
#include "platform/winhttp_handle_win.h"

namespace orvelle::platform {
namespace {

namespace detail = http_detail;

enum class Stage { connecting, answering };

std::string describe_error(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
    case ERROR_TIMEOUT: return "the operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection with the server was reset or terminated";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server returned an invalid response";
    case ERROR_WINHTTP_INVALID_URL: return "the URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the URL scheme is not supported";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "the redirect failed (too many redirects or a scheme change)";
    case ERROR_WINHTTP_SECURE_FAILURE: return "TLS failure: the server certificate is not trusted or invalid";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "TLS failure: the server certificate has expired";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "TLS failure: the server certificate names another host";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "TLS failure: the server certificate comes from an untrusted authority";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "TLS failure: the secure channel could not be set up";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "the operation was cancelled";
    default: return "WinHTTP failure";
  }
}

bool is_connect_stage_error(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return true;
    default: return false;
  }
}

// WinHTTP says ERROR_WINHTTP_TIMEOUT; Wine's passes the socket's own time-out through.
bool is_timeout_error(DWORD code) {
  return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT || code == ERROR_TIMEOUT;
}

// A failure of `function` with the thread's last error. During connecting and sending every
// failure is of the connect kind; while the answer is awaited, a redirect's new connection may
// still fail to connect, which the error code tells.
[[noreturn]] void fail(const char* function, Stage stage) {
  const DWORD code = GetLastError();
  const bool connect = stage == Stage::connecting || is_connect_stage_error(code);
  throw HttpError(connect ? HttpFailureKind::connect : HttpFailureKind::receive, is_timeout_error(code),
                  describe_error(code) + " (" + function + ", error " + std::to_string(code) + ")");
}

// Opens a session with the system's automatic proxy configuration where Windows has it
// (8.1 and later); elsewhere with the default configuration, to which the user's own settings
// are added per request by apply_user_proxy().
InternetHandle open_session(bool& automatic_proxy) {
  const std::wstring agent = core::utf8_to_wide(detail::DEFAULT_USER_AGENT);
  InternetHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  automatic_proxy = static_cast<bool>(session);
  if (!session) {
    session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) fail("WinHttpOpen", Stage::connecting);
  return session;
}

// The proxy of the user's Internet settings (system_proxy.h), which the session's default
// configuration does not take into account.
void apply_user_proxy(HINTERNET request, const std::wstring& url) {
  const std::optional<ProxySetting> setting = user_proxy_for(core::wide_to_utf8(url));
  if (!setting) return;
  std::wstring servers = core::utf8_to_wide(setting->servers);
  std::wstring bypass = core::utf8_to_wide(setting->bypass);
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = servers.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info.lpszProxy = servers.empty() ? nullptr : servers.data();
  info.lpszProxyBypass = bypass.empty() ? nullptr : bypass.data();
  WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
}

// A text header of the final response; nothing when it is absent.
bool query_text(HINTERNET request, DWORD what, std::wstring& out) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text.resize(bytes / sizeof(wchar_t));
  out = std::move(text);
  return true;
}

HttpHeaders response_headers(HINTERNET request) {
  HttpHeaders headers;
  std::wstring raw;
  if (!query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, raw)) return headers;
  const std::string text = core::wide_to_utf8(raw);
  std::size_t start = text.find("\r\n");  // the status line comes first
  while (start != std::string::npos) {
    start += 2;
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    if (auto header = detail::parse_header_line(line)) headers.push_back(std::move(*header));
    start = end;
  }
  return headers;
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return http_header_name_equals(header.first, name); });
}

void add_header(HINTERNET request, std::string_view name, std::string_view value, DWORD flags) {
  const std::wstring line = core::utf8_to_wide(std::string(name) + ": " + std::string(value));
  if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()), flags)) {
    fail("WinHttpAddRequestHeaders", Stage::connecting);
  }
}

void set_number_option(HINTERNET handle, DWORD option, DWORD value) {
  WinHttpSetOption(handle, option, &value, sizeof value);
}

class WinHttpBody final : public HttpResponse::BodyStream {
 public:
  WinHttpBody(InternetHandle session, InternetHandle connection, InternetHandle request)
      : session_(std::move(session)), connection_(std::move(connection)), request_(std::move(request)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    if (available_ == 0) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request_.get(), &available)) fail("WinHttpQueryDataAvailable", Stage::answering);
      if (available == 0) return 0;
      available_ = available;
    }
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>({size, available_, std::numeric_limits<DWORD>::max()}));
    DWORD got = 0;
    if (!WinHttpReadData(request_.get(), buffer, wanted, &got)) fail("WinHttpReadData", Stage::answering);
    available_ = got >= available_ ? 0 : available_ - got;
    return got;
  }

 private:
  // Closed in reverse order: request, connection, session.
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_;
  std::size_t available_ = 0;
};

// Where one exchange goes, cracked from its URL.
struct Target {
  std::wstring url;
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

Target crack_url(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) fail("WinHttpCrackUrl", Stage::connecting);
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw HttpError(HttpFailureKind::connect, false, "the URL scheme is not supported: " + core::wide_to_utf8(url));
  }
  Target target;
  target.url = url;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty()) target.path = L"/";
  return target;
}

bool starts_with_ascii_nocase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// The absolute address of a Location header, which may be relative to the request's address.
std::wstring resolve_location(const Target& base, const std::wstring& location) {
  if (starts_with_ascii_nocase(location, L"http://") || starts_with_ascii_nocase(location, L"https://")) {
    return location;
  }
  const std::wstring scheme = base.secure ? L"https:" : L"http:";
  if (location.starts_with(L"//")) return scheme + location;
  const bool bare_ipv6 = base.host.find(L':') != std::wstring::npos && !base.host.starts_with(L"[");
  const std::wstring origin =
      scheme + L"//" + (bare_ipv6 ? L"[" + base.host + L"]" : base.host) + L":" + std::to_wstring(base.port);
  if (location.starts_with(L"/")) return origin + location;
  const std::wstring path = base.path.substr(0, base.path.find_first_of(L"?#"));
  return origin + path.substr(0, path.rfind(L'/') + 1) + location;
}

// One request on the wire and the head of its answer. The request is declared last, so it is
// closed before its connection.
struct Exchange {
  InternetHandle connection;
  InternetHandle request;
  int status = 0;
};

Exchange exchange(HINTERNET session, bool automatic_proxy, const Target& target, const std::string& method,
                  const HttpHeaders& headers, const std::string& body, const HttpRequest& request) {
  Exchange result;
  result.connection.reset(WinHttpConnect(session, target.host.c_str(), target.port, 0));
  if (!result.connection) fail("WinHttpConnect", Stage::connecting);
  const std::wstring wide_method = core::utf8_to_wide(method);
  result.request.reset(WinHttpOpenRequest(result.connection.get(), wide_method.c_str(), target.path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!result.request) fail("WinHttpOpenRequest", Stage::connecting);
  HINTERNET req = result.request.get();
  if (!automatic_proxy) apply_user_proxy(req, target.url);

  const int connect_ms = std::max(1, request.connect_timeout_ms);
  const int read_ms = std::max(1, request.read_timeout_ms);
  if (!WinHttpSetTimeouts(req, connect_ms, connect_ms, connect_ms, read_ms))
    fail("WinHttpSetTimeouts", Stage::connecting);
  set_number_option(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(read_ms));
  set_number_option(req, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS);

  if (!has_header(headers, "Accept")) add_header(req, "Accept", "*/*", WINHTTP_ADDREQ_FLAG_ADD);
  if (!body.empty() && !has_header(headers, "Content-Type")) {
    add_header(req, "Content-Type", "application/x-www-form-urlencoded", WINHTTP_ADDREQ_FLAG_ADD);
  }
  for (const auto& [name, value] : headers) {
    // The session's agent name is already a User-Agent header; the caller's takes its place.
    const bool replaces = http_header_name_equals(name, "User-Agent");
    add_header(req, name, value, WINHTTP_ADDREQ_FLAG_ADD | (replaces ? WINHTTP_ADDREQ_FLAG_REPLACE : 0));
  }

  if (body.size() > std::numeric_limits<DWORD>::max()) {
    throw HttpError(HttpFailureKind::connect, false, "the request body is too large");
  }
  const auto body_size = static_cast<DWORD>(body.size());
  LPVOID data = body_size ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, body_size, body_size, 0)) {
    fail("WinHttpSendRequest", Stage::connecting);
  }
  if (!WinHttpReceiveResponse(req, nullptr)) fail("WinHttpReceiveResponse", Stage::answering);

  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    fail("WinHttpQueryHeaders", Stage::answering);
  }
  result.status = static_cast<int>(status);
  return result;
}

bool same_origin(const Target& a, const Target& b) {
  return a.secure == b.secure && a.port == b.port && _wcsicmp(a.host.c_str(), b.host.c_str()) == 0;
}

}  // namespace

// Redirect rules, as browsers and libcurl have them: 303, and 301/302 after a POST, continue as
// GET without the body; 307 and 308 repeat the request as it was; HTTPS never leads to plain HTTP.
HttpResponse send_http_request(const HttpRequest& request) {
  bool automatic_proxy = false;
  InternetHandle session = open_session(automatic_proxy);
  Target target = crack_url(core::utf8_to_wide(request.url));
  std::string method = request.method;
  HttpHeaders headers = request.headers;
  std::string body = request.body;
  Exchange current = exchange(session.get(), automatic_proxy, target, method, headers, body, request);
  for (long hops = 0; detail::is_redirect_status(current.status); ++hops) {
    std::wstring location;
    if (!query_text(current.request.get(), WINHTTP_QUERY_LOCATION, location)) break;
    Target next = crack_url(resolve_location(target, location));
    if (target.secure && !next.secure) {
      throw HttpError(HttpFailureKind::connect, false,
                      "refused to follow the redirect to " + core::wide_to_utf8(location) + " (HTTPS to plain HTTP)");
    }
    if (hops == detail::MAX_REDIRECTS) {
      throw HttpError(HttpFailureKind::receive, false,
                      "too many redirects (more than " + std::to_string(detail::MAX_REDIRECTS) + ")");
    }
    detail::continue_after_redirect(current.status, method, body);
    if (!same_origin(target, next)) detail::drop_credentials(headers);
    // The previous request and its connection close before the next one goes out.
    current.request.reset();
    current.connection.reset();
    target = std::move(next);
    current = exchange(session.get(), automatic_proxy, target, method, headers, body, request);
  }

  std::wstring reason;
  query_text(current.request.get(), WINHTTP_QUERY_STATUS_TEXT, reason);
  HttpHeaders response_header_lines = response_headers(current.request.get());
  const bool body_expected = method != "HEAD" && !detail::status_has_no_body(current.status);
  const int status = current.status;
  auto stream =
      std::make_unique<WinHttpBody>(std::move(session), std::move(current.connection), std::move(current.request));
  return HttpResponse(status, core::wide_to_utf8(reason), std::move(response_header_lines), std::move(stream),
                      body_expected);
}

}  // namespace orvelle::platform
