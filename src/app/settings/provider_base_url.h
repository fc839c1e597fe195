// A provider's base address as users type it, made into the one Claude Code can use. Claude
// Code appends "/v1/messages" to ANTHROPIC_BASE_URL itself, so an address copied from a
// provider's page that already ends in "/v1" or "/v1/messages" would lead to a 404.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace orvelle::app {

inline constexpr std::string_view BASE_URL_NEEDS_SCHEME =
    "Base URL 必须以 http:// 或 https:// 开头，例如：https://api.example.com";
inline constexpr std::string_view BASE_URL_EMPTY = "无效的 Base URL。";

// Why an address was refused: one of the texts above.
struct BaseUrlRefusal {
  std::string message;
};

// Full-width ASCII forms (：／．…) and the ideographic full stop and space become their ASCII
// counterparts, Unicode white space at either end goes, then trailing "/", "/v1/messages" and
// "/v1" (in any letter case) are dropped, in that order. An address that is then empty is
// refused with BASE_URL_EMPTY; one not starting with "http://" or "https://" (any letter case)
// with BASE_URL_NEEDS_SCHEME.
std::variant<std::string, BaseUrlRefusal> normalize_base_url(std::string_view typed);

}  // namespace orvelle::app
