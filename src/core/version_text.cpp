#include "core/version_text.h"

namespace orvelle::core {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past the run of digits starting at `at`; `at` itself when there is none.
std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

}  // namespace

std::optional<std::string> first_three_part_version(std::string_view text) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    std::size_t at = start;
    bool matched = true;
    for (int part = 0; part < 3 && matched; ++part) {
      if (part > 0) {
        matched = at < text.size() && text[at] == '.';
        ++at;
      }
      const std::size_t end = matched ? skip_digits(text, at) : at;
      matched = matched && end > at;
      at = end;
    }
    if (matched) return std::string(text.substr(start, at - start));
  }
  return std::nullopt;
}

std::optional<std::string> dotted_digits_after(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::size_t end = prefix.size();
  while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
  if (end == prefix.size()) return std::nullopt;
  return std::string(text.substr(prefix.size(), end - prefix.size()));
}

bool is_dotted_numbers(std::string_view text, int min_parts, int max_parts) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = skip_digits(text, at);
    if (end == at) return false;
    ++parts;
    if (end == text.size()) return parts >= min_parts;
    if (text[end] != '.' || parts == max_parts) return false;
    at = end + 1;
  }
}

}  // namespace orvelle::core
