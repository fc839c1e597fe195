// JSON values written in Python's notation, the form in which the service's operators read
// values in our log records and version texts: ['ciphertext', 'nonce'], {'a': 1}, True, None.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvelle::core {

// A quoted text literal: single quotes, or double quotes when the text holds a single quote
// and no double quote; backslash, the quote, \n, \r and \t escaped, other control characters
// (C0, DEL, C1) as \xNN; every other character as itself. Ill-formed UTF-8 becomes U+FFFD.
std::string python_quoted(std::string_view text);

// The value's own notation: texts as python_quoted, true/false/null as True/False/None,
// integers in decimal, other numbers by their shortest round-trip text (1.3, 1e+16), lists and
// objects with ", " between entries and ": " after keys.
std::string python_repr(const nlohmann::ordered_json& value);

// The value as text: a JSON text as it is (no quotes), anything else as python_repr.
std::string python_str(const nlohmann::ordered_json& value);

}  // namespace orvelle::core
