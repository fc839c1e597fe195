// One-line JSON text with ", " between members and ": " after names, the form of Python's
// json.dumps without indentation. How strings are written is the caller's choice.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/json/scalar.h"

namespace orvelle::core {

std::string write_json_line(const nlohmann::ordered_json& value, JsonStringLiteral string_literal);

}  // namespace orvelle::core
