// WinHTTP backend of the HTTP client, used synchronously: WinHttpSendRequest connects and sends,
// WinHttpReceiveResponse waits for the head (following redirects by WinHTTP's own policy), and
// each body read waits in WinHttpQueryDataAvailable, which the receive time-out bounds on every
// wait, also after earlier bytes had arrived.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/utf.h"
#include "platform/http_client.h"
#include "platform/http_client_detail.h"

namespace orvelle::platform {
namespace {

namespace detail = http_detail;

class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

enum class Stage { connecting, answering };

std::string describe_error(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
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
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "TLS failure: the server certificate comes from an untrusted authority";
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
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return true;
    default:
      return false;
  }
}

// A failure of `function` with the thread's last error. During connecting and sending every
// failure is of the connect kind; while the answer is awaited, a redirect's new connection may
// still fail to connect, which the error code tells.
[[noreturn]] void fail(const char* function, Stage stage) {
  const DWORD code = GetLastError();
  const bool connect = stage == Stage::connecting || is_connect_stage_error(code);
  throw HttpError(connect ? HttpFailureKind::connect : HttpFailureKind::receive, code == ERROR_WINHTTP_TIMEOUT,
                  describe_error(code) + " (" + function + ", error " + std::to_string(code) + ")");
}

// Opens a session with the system's automatic proxy configuration where Windows has it
// (8.1 and later); elsewhere with the default configuration, to which the user's own settings
// are added per request by apply_user_proxy().
Handle open_session(bool& automatic_proxy) {
  const std::wstring agent = core::utf8_to_wide(detail::kDefaultUserAgent);
  Handle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  automatic_proxy = static_cast<bool>(session);
  if (!session) {
    session = Handle(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
  }
  if (!session) fail("WinHttpOpen", Stage::connecting);
  return session;
}

void free_global(LPWSTR text) {
  if (text) GlobalFree(text);
}

// The proxy of the user's Internet settings: a proxy script or automatic detection when they
// ask for it, else their fixed proxy. Anything that cannot be worked out means a direct
// connection, as a browser would do.
void apply_user_proxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
  WINHTTP_PROXY_INFO found{};
  bool from_script = false;
  if (user.fAutoDetect || user.lpszAutoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (user.lpszAutoConfigUrl) {
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
    } else {
      options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    from_script = WinHttpGetProxyForUrl(session, url.c_str(), &options, &found) != FALSE;
  }
  if (from_script) {
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &found, sizeof found);
    free_global(found.lpszProxy);
    free_global(found.lpszProxyBypass);
  } else if (user.lpszProxy) {
    WINHTTP_PROXY_INFO fixed{};
    fixed.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    fixed.lpszProxy = user.lpszProxy;
    fixed.lpszProxyBypass = user.lpszProxyBypass;
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &fixed, sizeof fixed);
  }
  free_global(user.lpszAutoConfigUrl);
  free_global(user.lpszProxy);
  free_global(user.lpszProxyBypass);
}

// A text header of the final response; nothing when it is absent.
bool query_text(HINTERNET request, DWORD what, std::wstring& out) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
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
  WinHttpBody(Handle session, Handle connection, Handle request)
      : session_(std::move(session)), connection_(std::move(connection)), request_(std::move(request)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    if (available_ == 0) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request_.get(), &available)) fail("WinHttpQueryDataAvailable", Stage::answering);
      if (available == 0) return 0;
      available_ = available;
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>({size, available_, std::numeric_limits<DWORD>::max()}));
    DWORD got = 0;
    if (!WinHttpReadData(request_.get(), buffer, wanted, &got)) fail("WinHttpReadData", Stage::answering);
    available_ = got >= available_ ? 0 : available_ - got;
    return got;
  }

 private:
  // Closed in reverse order: request, connection, session.
  Handle session_;
  Handle connection_;
  Handle request_;
  std::size_t available_ = 0;
};

}  // namespace

HttpResponse send_http_request(const HttpRequest& request) {
  const std::wstring url = core::utf8_to_wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) fail("WinHttpCrackUrl", Stage::connecting);
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw HttpError(HttpFailureKind::connect, false, "the URL scheme is not supported: " + request.url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  bool automatic_proxy = false;
  Handle session = open_session(automatic_proxy);
  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) fail("WinHttpConnect", Stage::connecting);
  const std::wstring method = core::utf8_to_wide(request.method);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  Handle handle(WinHttpOpenRequest(connection.get(), method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!handle) fail("WinHttpOpenRequest", Stage::connecting);
  HINTERNET req = handle.get();
  if (!automatic_proxy) apply_user_proxy(session.get(), req, url);

  const int connect_ms = std::max(1, request.connect_timeout_ms);
  const int read_ms = std::max(1, request.read_timeout_ms);
  if (!WinHttpSetTimeouts(req, connect_ms, connect_ms, connect_ms, read_ms)) fail("WinHttpSetTimeouts", Stage::connecting);
  set_number_option(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(read_ms));
  set_number_option(req, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, static_cast<DWORD>(detail::kMaxRedirects));

  if (!has_header(request.headers, "Accept")) add_header(req, "Accept", "*/*", WINHTTP_ADDREQ_FLAG_ADD);
  if (!request.body.empty() && !has_header(request.headers, "Content-Type")) {
    add_header(req, "Content-Type", "application/x-www-form-urlencoded", WINHTTP_ADDREQ_FLAG_ADD);
  }
  for (const auto& [name, value] : request.headers) {
    // The session's agent name is already a User-Agent header; the caller's takes its place.
    const bool replaces = http_header_name_equals(name, "User-Agent");
    add_header(req, name, value, WINHTTP_ADDREQ_FLAG_ADD | (replaces ? WINHTTP_ADDREQ_FLAG_REPLACE : 0));
  }

  if (request.body.size() > std::numeric_limits<DWORD>::max()) {
    throw HttpError(HttpFailureKind::connect, false, "the request body is too large");
  }
  const auto body_size = static_cast<DWORD>(request.body.size());
  LPVOID body = body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size, 0)) {
    fail("WinHttpSendRequest", Stage::connecting);
  }
  if (!WinHttpReceiveResponse(req, nullptr)) fail("WinHttpReceiveResponse", Stage::answering);

  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    fail("WinHttpQueryHeaders", Stage::answering);
  }
  std::wstring reason;
  query_text(req, WINHTTP_QUERY_STATUS_TEXT, reason);
  HttpHeaders headers = response_headers(req);

  const bool body_expected = request.method != "HEAD" && !detail::status_has_no_body(static_cast<int>(status));
  auto stream = std::make_unique<WinHttpBody>(std::move(session), std::move(connection), std::move(handle));
  return HttpResponse(static_cast<int>(status), core::wide_to_utf8(reason), std::move(headers), std::move(stream),
                      body_expected);
}

}  // namespace orvelle::platform
