#include "core/log_value_text.h"

#include <cstdio>

#include "core/json/float_text.h"
#include "core/utf.h"

namespace orvelle::core {
namespace {

bool escaped_as_hex(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::string python_quoted(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (const char32_t c : utf8_to_utf32(text)) {
    if (c == static_cast<char32_t>(quote) || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (escaped_as_hex(c)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c) & 0xFFu);
      out += escape;
    } else {
      out += utf32_to_utf8(std::u32string_view(&c, 1));
    }
  }
  out += quote;
  return out;
}

std::string python_repr(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::null: return "None";
    case Type::boolean: return value.get<bool>() ? "True" : "False";
    case Type::string: return python_quoted(value.get_ref<const std::string&>());
    case Type::number_integer: return std::to_string(value.get<std::int64_t>());
    case Type::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Type::number_float: return json_float_text(value.get<double>());
    case Type::object:
    case Type::array: {
      const bool object = value.is_object();
      std::string out(1, object ? '{' : '[');
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        if (object) out += python_quoted(name) + ": ";
        out += python_repr(member);
      }
      out += object ? '}' : ']';
      return out;
    }
    default: return "None";  // discarded and binary values never come out of a parsed document
  }
}

std::string python_str(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : python_repr(value);
}

}  // namespace orvelle::core
