#include "app/settings/provider_base_url.h"

#include "core/utf.h"

namespace orvelle::app {
namespace {

// What input methods in Chinese mode type in place of ASCII punctuation and blanks.
char32_t ascii_counterpart(char32_t c) {
  if (c >= U'\uFF01' && c <= U'\uFF5E') return c - 0xFEE0;  // full-width ASCII forms
  if (c == U'\u3000') return U' ';
  // URL hosts treat these as dots too (IDNA label separators).
  if (c == U'\u3002' || c == U'\uFF61') return U'.';
  return c;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && core::ascii_lower(text.substr(text.size() - suffix.size())) == suffix;
}

void drop_trailing_slashes(std::string& url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
}

void drop_suffix(std::string& url, std::string_view suffix) {
  if (ends_with_ignoring_case(url, suffix)) url.resize(url.size() - suffix.size());
  drop_trailing_slashes(url);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && core::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::variant<std::string, BaseUrlRefusal> normalize_base_url(std::string_view typed) {
  std::u32string mapped = core::utf8_to_utf32(typed);
  for (char32_t& c : mapped) c = ascii_counterpart(c);
  std::string url = core::trim_unicode(core::utf32_to_utf8(mapped));

  drop_trailing_slashes(url);
  drop_suffix(url, "/v1/messages");
  drop_suffix(url, "/v1");
  if (url.empty()) return BaseUrlRefusal{std::string(BASE_URL_EMPTY)};
  if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://")) {
    return BaseUrlRefusal{std::string(BASE_URL_NEEDS_SCHEME)};
  }
  return url;
}

}  // namespace orvelle::app
