// Pieces of HTTP/1.1 text handling that both HTTP client backends share. Not for callers of
// the client.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/http_client.h"

namespace orvelle::platform::http_detail {

// Sent when the request names no User-Agent of its own; some services (release indexes among
// them) refuse requests that carry none.
inline constexpr std::string_view DEFAULT_USER_AGENT = "Orvelle-HTTP/1.0";

// Maximum number of redirects followed in a row.
inline constexpr long MAX_REDIRECTS = 10;

struct StatusLine {
  int status = 0;
  std::string reason;
};

// Parses "HTTP/1.1 418 Brewing Elsewhere" (line ending allowed); the reason is everything after
// the blank that follows the code, as sent. Nothing when the line is not a status line.
std::optional<StatusLine> parse_status_line(std::string_view line);

// Splits "Name: value" (line ending allowed) into its name and its value without surrounding
// blanks. Nothing when the line has no colon or an empty name.
std::optional<std::pair<std::string, std::string>> parse_header_line(std::string_view line);

// True for a status whose answer never has a body, whatever its headers say.
bool status_has_no_body(int status);

// Redirect rules shared by both backends, which follow redirects themselves.
// 301, 302, 303, 307 and 308.
bool is_redirect_status(int status);
// 303, and 301/302 after a POST, continue as GET (HEAD stays HEAD) without the body; 307 and
// 308 repeat the request as it was.
void continue_after_redirect(int status, std::string& method, std::string& body);
// Credentials are for the origin they were given to, not for wherever it sends us: removes
// Authorization, Cookie and x-api-key (any letter case).
void drop_credentials(HttpHeaders& headers);

}  // namespace orvelle::platform::http_detail
