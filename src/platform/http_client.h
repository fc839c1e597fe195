// The program's one HTTP client: WinHTTP on Windows (the system proxy and certificate store
// that users behind a local proxy rely on), libcurl elsewhere.
//
// Contract shared by both backends:
// - TLS server certificates are verified against the system's trusted roots; there is no
//   switch to turn that off.
// - Redirects (301, 302, 303, 307, 308) are followed, at most 10 in a row, as browsers do: 303,
//   and 301/302 after a POST, continue as GET without the body; 307 and 308 repeat the request;
//   credentials (the Authorization, Cookie and x-api-key headers) are not carried to another
//   origin (scheme, host and port), and stay dropped for the rest of the chain. A redirect from HTTPS to
//   plain HTTP is refused (a failure of the connect kind). The response handed out is the final
//   one.
// - The system's proxy settings apply (WinHTTP: the automatic/system proxy configuration;
//   libcurl: the usual http_proxy / https_proxy / no_proxy environment variables).
// - HTTP/1.1 only, so that every answer carries a reason phrase. Bodies are not decoded:
//   no Accept-Encoding is sent and the bytes arrive as the server sent them.
// - An HTTP error status (4xx, 5xx) is an ordinary response, never a failure: its status,
//   reason phrase and body are read like those of any other answer.
//
// Failures are exceptions of type HttpError (a std::runtime_error whose what() is the
// backend's own description). Each carries the stage it happened in, so that callers can tell
// "could not reach the server" from "the server did not answer properly", and whether a time
// limit ran out. Every HttpError is thrown either by send_http_request() or by
// HttpResponse::read(); nothing else in this header throws it.
//
// A response is read on one thread at a time; different requests may run on different threads
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace orvelle::platform {

// The most bytes HttpResponse::read_all() takes in. Documents and indexes the program reads are
// far smaller; a server that sends without end must not fill the memory of the machine.
inline constexpr std::size_t MAX_BODY_IN_MEMORY = 4 * 1024 * 1024;

// Header lines in the order they are sent or were received. Names keep their spelling; look-ups
// ignore ASCII letter case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  // An absolute http:// or https:// address.
  std::string url;
  // Sent after the few that the backend adds itself (Host, Accept "*/*", a generic User-Agent),
  // in this order. A User-Agent or Accept given here replaces the backend's own. A request with
  // a body and no Content-Type goes out as application/x-www-form-urlencoded.
  HttpHeaders headers;
  // Sent as given; Content-Length is set from its size. A POST may have an empty body.
  std::string body;
  // Bounds name resolution, connecting, the TLS handshake and sending the request.
  int connect_timeout_ms = 60000;
  // Bounds each wait for data once the request is out: the wait for the response head and every
  // later wait for more of the body (a server that goes quiet in the middle of a body fails
  // even though bytes had arrived before). The whole exchange has no limit of its own.
  int read_timeout_ms = 60000;
};

enum class HttpFailureKind {
  // Resolving the name, connecting, the TLS handshake (an untrusted certificate included) or
  // sending the request failed: the server was not reached, or did not take the request.
  connect,
  // Waiting for the answer or reading its body failed: the connection broke, the server went
  // quiet for longer than the per-wait limit, the answer was malformed, or the body ended before
  // the length that Content-Length announced.
  receive,
};

class HttpError : public core::Error {
 public:
  HttpError(HttpFailureKind kind, bool timed_out, const std::string& text)
      : core::Error(text), kind_(kind), timed_out_(timed_out) {}

  HttpFailureKind kind() const { return kind_; }
  // True when a time limit ran out (either the connect limit or a per-wait limit).
  bool timed_out() const { return timed_out_; }

 private:
  HttpFailureKind kind_;
  bool timed_out_;
};

// The final response of one exchange, with its body still to be read. Dropping it before the
// end of the body closes the connection.
class HttpResponse {
 public:
  // What a backend hands over for the body: read() returns up to `size` bytes, blocking until at
  // least one is there, 0 at the end of the body, and throws HttpError on failure.
  class BodyStream {
   public:
    virtual ~BodyStream() = default;
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
  };

  // `body_expected` is false for answers that have no body whatever their headers say (a reply
  // to HEAD, 204, 304), so that their Content-Length is not checked against the bytes read.
  HttpResponse(int status, std::string reason, HttpHeaders headers, std::unique_ptr<BodyStream> body,
               bool body_expected);
  ~HttpResponse();
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;

  int status() const { return status_; }
  // Exactly as the server's status line gave it ("" when the line has none).
  const std::string& reason() const { return reason_; }
  const HttpHeaders& headers() const { return headers_; }
  // The value of the first header of that name, if there is one.
  std::optional<std::string> header(std::string_view name) const;
  // The Content-Length, when the response has one that is a whole number.
  std::optional<std::uint64_t> content_length() const { return content_length_; }

  // Reads the next bytes of the body into `buffer`: returns how many (at least one, at most
  // `size`), or 0 once the body has ended. Throws HttpError (kind receive) when the connection
  // fails, a wait for data runs past the per-wait limit, or the body ends short of its
  // Content-Length.
  std::size_t read(char* buffer, std::size_t size);
  // Reads the rest of the body; throws like read(), and HttpError (kind receive) "the body is
  // longer than {max_bytes} bytes" when the Content-Length or the bytes that arrive go past
  // `max_bytes`, without reading further.
  std::string read_all(std::size_t max_bytes = MAX_BODY_IN_MEMORY);

 private:
  int status_;
  std::string reason_;
  HttpHeaders headers_;
  std::optional<std::uint64_t> content_length_;
  std::unique_ptr<BodyStream> body_;
  bool body_expected_;
  std::uint64_t bytes_read_ = 0;
  bool ended_ = false;
};

// Sends `request` and waits for the head of the final response. Throws HttpError.
HttpResponse send_http_request(const HttpRequest& request);

// Case-insensitive (ASCII) comparison of header names.
bool http_header_name_equals(std::string_view a, std::string_view b);

// A strict Content-Length value: decimal digits only, optional surrounding blanks, no overflow.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

}  // namespace orvelle::platform
