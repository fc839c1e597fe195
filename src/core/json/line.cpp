#include "core/json/line.h"

namespace orvelle::core {
namespace {

void write_value(const nlohmann::ordered_json& value, JsonStringLiteral string_literal, std::string& out) {
  if (append_json_scalar(value, string_literal, out)) return;
  const bool object = value.is_object();
  out += object ? '{' : '[';
  bool first = true;
  for (const auto& [name, member] : value.items()) {
    if (!first) out += ", ";
    first = false;
    if (object) {
      out += string_literal(name);
      out += ": ";
    }
    write_value(member, string_literal, out);
  }
  out += object ? '}' : ']';
}

}  // namespace

std::string write_json_line(const nlohmann::ordered_json& value, JsonStringLiteral string_literal) {
  std::string out;
  write_value(value, string_literal, out);
  return out;
}

}  // namespace orvelle::core
