#include "core/json/indented.h"

#include <cstdio>

#include "core/json/scalar.h"

namespace orvelle::core {
namespace {

void write_value(const nlohmann::ordered_json& value, int depth, std::string& out);

void newline_and_indent(int depth, std::string& out) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write_object(const nlohmann::ordered_json& value, int depth, std::string& out) {
  if (value.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [name, member] : value.items()) {
    if (!first) out += ',';
    first = false;
    newline_and_indent(depth + 1, out);
    out += json_string_literal(name);
    out += ": ";
    write_value(member, depth + 1, out);
  }
  newline_and_indent(depth, out);
  out += '}';
}

void write_array(const nlohmann::ordered_json& value, int depth, std::string& out) {
  if (value.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  bool first = true;
  for (const auto& element : value) {
    if (!first) out += ',';
    first = false;
    newline_and_indent(depth + 1, out);
    write_value(element, depth + 1, out);
  }
  newline_and_indent(depth, out);
  out += ']';
}

void write_value(const nlohmann::ordered_json& value, int depth, std::string& out) {
  if (append_json_scalar(value, json_string_literal, out)) return;
  if (value.is_object()) {
    write_object(value, depth, out);
  } else {
    write_array(value, depth, out);
  }
}

}  // namespace

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string write_indented_json(const nlohmann::ordered_json& value) {
  std::string out;
  write_value(value, 0, out);
  return out;
}

}  // namespace orvelle::core
