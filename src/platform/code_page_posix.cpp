#include "platform/code_page.h"

#include <algorithm>

namespace orvelle::platform {

unsigned console_code_page() { return UTF8_CODE_PAGE; }

std::optional<std::string> encode_in_code_page(std::string_view utf8, unsigned code_page) {
  const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (code_page == UTF8_CODE_PAGE || ascii) return std::string(utf8);
  return std::nullopt;
}

std::optional<core::FilePath> short_path_name(const core::FilePath&) { return std::nullopt; }

}  // namespace orvelle::platform
