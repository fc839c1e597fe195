#include "core/json/ascii_line.h"

#include <cstdint>
#include <cstdio>

#include "core/json/line.h"
#include "core/json/scalar.h"
#include "core/utf.h"

namespace orvelle::core {
namespace {

void append_unit_escape(char32_t unit, std::string& out) {
  // Callers pass UTF-16 code units; the mask lets the compiler see that four digits suffice.
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit) & 0xFFFFu);
  out += escape;
}

}  // namespace

std::string ascii_json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char32_t c : utf8_to_utf32(text)) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          out += static_cast<char>(c);
        } else if (c <= 0xFFFF) {
          append_unit_escape(c, out);
        } else {
          const char32_t offset = c - 0x10000;
          append_unit_escape(0xD800 + (offset >> 10), out);
          append_unit_escape(0xDC00 + (offset & 0x3FF), out);
        }
    }
  }
  out += '"';
  return out;
}

std::string write_ascii_json_line(const nlohmann::ordered_json& value) {
  return write_json_line(value, ascii_json_string_literal);
}

}  // namespace orvelle::core
