#include "core/json/truth.h"

namespace orvelle::core {

bool json_truth_value(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::null: return false;
    case Type::boolean: return value.get<bool>();
    case Type::number_integer: return value.get<std::int64_t>() != 0;
    case Type::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Type::number_float: return value.get<double>() != 0.0;  // NaN is on, -0.0 off
    case Type::string: return !value.get_ref<const std::string&>().empty();
    case Type::array:
    case Type::object: return !value.empty();
    default: return true;
  }
}

}  // namespace orvelle::core
