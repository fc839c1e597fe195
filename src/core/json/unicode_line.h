// Compact JSON on one line for people to read (log records): ", " between members and
// elements, ": " after a name, members in their stored order, and characters outside ASCII
// written as themselves rather than as \u escapes. Control characters are escaped as the
// indented settings writer escapes them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orvelle::core {

// Strings must hold valid UTF-8 (text read through json_document.h always does).
std::string write_unicode_json_line(const nlohmann::ordered_json& value);

}  // namespace orvelle::core
