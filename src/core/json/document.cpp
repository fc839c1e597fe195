#include "core/json/document.h"

#include "core/json/nesting.h"
#include "core/utf.h"

namespace orvelle::core {
namespace {

// Accepts every event and refuses only integers that did not fit 64 bits: the parser hands
// those over as floating-point numbers, and only their text shows what they were.
struct OversizedIntegerCheck {
  using json = nlohmann::ordered_json;
  bool oversized_integer = false;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t& text) {
    if (text.find_first_of(".eE") == json::string_t::npos) {
      oversized_integer = true;
      return false;
    }
    return true;
  }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

std::variant<nlohmann::ordered_json, JsonDocumentError> parse_json_document(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return JsonDocumentError{"not valid UTF-8"};
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return JsonDocumentError{"starts with a byte-order mark"};
  if (!json_nesting_within(bytes)) {
    return JsonDocumentError{"nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels"};
  }

  OversizedIntegerCheck check;
  nlohmann::ordered_json::sax_parse(bytes, &check);
  if (check.oversized_integer) return JsonDocumentError{"holds an integer too large to keep exactly"};

  try {
    return nlohmann::ordered_json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    return JsonDocumentError{std::string("not valid JSON: ") + e.what()};
  }
}

}  // namespace orvelle::core
