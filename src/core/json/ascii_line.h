// Compact JSON on one line for request bodies that remote services parse: ", " between members
// and elements, ": " after a name, members in their stored order, and only printable ASCII in
// the text — every other character (controls, DEL, everything beyond U+007F) goes out as a \u
// escape, characters beyond U+FFFF as a surrogate pair. The shape is the one the services'
// own tooling produces, so identical inputs give identical bytes.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvelle::core {

// Ill-formed UTF-8 in a string is written as U+FFFD rather than refused.
std::string write_ascii_json_line(const nlohmann::ordered_json& value);

// A JSON string literal, quotes included, escaped as above.
std::string ascii_json_string_literal(std::string_view text);

}  // namespace orvelle::core
