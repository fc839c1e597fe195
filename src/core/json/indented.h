// The indented JSON text that Claude Code's settings file is written in: two spaces per level,
// one member or element per line, ": " after a name, "{}" and "[]" for empty containers,
// characters outside ASCII as themselves (UTF-8, never \u escapes), members in their stored
// order, and no line break after the last character.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvelle::core {

// Strings must hold valid UTF-8 (text read through json_document.h always does); control
// characters are escaped as \n, \r, \t, \b, \f or \u00XX.
std::string write_indented_json(const nlohmann::ordered_json& value);

// A JSON string literal, quotes included, escaped as above.
std::string json_string_literal(std::string_view text);

}  // namespace orvelle::core
