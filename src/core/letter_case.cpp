#include "core/letter_case.h"

#include "core/utf.h"

namespace orvelle::core {

std::string fold_letter_case(std::string_view text) {
  std::u32string u = utf8_to_utf32(text);
  for (char32_t& c : u) {
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
               (c >= 0x410 && c <= 0x42F)) {
      c += 0x20;
    } else if (c >= 0x400 && c <= 0x40F) {
      c += 0x50;
    }
  }
  return utf32_to_utf8(u);
}

bool equal_ignoring_letter_case(std::string_view a, std::string_view b) {
  return fold_letter_case(a) == fold_letter_case(b);
}

}  // namespace orvelle::core
