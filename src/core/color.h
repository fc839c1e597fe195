// Colours written as "#rrggbb".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvelle::core {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::optional<Rgb> parse_hex_color(std::string_view text);

}  // namespace orvelle::core
