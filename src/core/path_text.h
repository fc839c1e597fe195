// Conversions between filesystem paths and UTF-8 text (std::string), whatever the platform's
// native path encoding is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvelle::core {

inline std::string path_to_utf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

inline std::filesystem::path utf8_to_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace orvelle::core
