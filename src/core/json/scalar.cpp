#include "core/json/scalar.h"

#include <cstdint>

#include "core/json/float_text.h"

namespace orvelle::core {

bool append_json_scalar(const nlohmann::ordered_json& value, JsonStringLiteral string_literal, std::string& out) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object:
    case Type::array: return false;
    case Type::string: out += string_literal(value.get_ref<const std::string&>()); break;
    case Type::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Type::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Type::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Type::number_float: out += json_float_text(value.get<double>()); break;
    case Type::null:
    case Type::discarded:
    case Type::binary: out += "null"; break;
  }
  return true;
}

}  // namespace orvelle::core
