#include "app/settings/context_window.h"

#include "core/letter_case.h"
#include "core/utf.h"

namespace orvelle::app {

bool is_known_model(std::string_view model_id) {
  return core::fold_letter_case(core::trim_unicode(model_id)).starts_with("claude-");
}

std::optional<std::uint64_t> context_window_to_write(std::optional<std::uint64_t> given,
                                                     std::initializer_list<std::string_view> model_ids) {
  if (given) return given;
  for (std::string_view id : model_ids) {
    if (!core::trim_unicode(id).empty() && !is_known_model(id)) return DEFAULT_CONTEXT_WINDOW;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> parse_context_window(std::string_view text) {
  const std::string trimmed = core::trim_unicode(text);
  if (trimmed.empty() || trimmed.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value < MIN_CONTEXT_WINDOW || value > MAX_CONTEXT_WINDOW) return std::nullopt;
  return value;
}

}  // namespace orvelle::app
