#include "core/json/unicode_line.h"

#include "core/json/indented.h"
#include "core/json/line.h"

namespace orvelle::core {

std::string write_unicode_json_line(const nlohmann::ordered_json& value) {
  return write_json_line(value, json_string_literal);
}

}  // namespace orvelle::core
