// Reads a whole file's bytes as one JSON document, refusing anything that could not be written
// back unchanged: bytes that are not UTF-8, a byte-order mark, text that is not strict JSON,
// integers too large for 64 bits (which would come back as rounded floating-point numbers), and
// arrays or objects nested deeper than MAX_JSON_DEPTH (core/json/nesting.h).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace orvelle::core {

struct JsonDocumentError {
  std::string reason;  // English, for the log
};

// Member order is kept; a name given twice keeps its first place and its last value.
std::variant<nlohmann::ordered_json, JsonDocumentError> parse_json_document(std::string_view bytes);

}  // namespace orvelle::core
