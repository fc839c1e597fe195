// How deep a JSON text nests its arrays and objects, told from the text alone before it is
// parsed. The parser copes with any depth, but printing, copying and comparing a value walk it
// recursively, so a document from outside that nests without end could overflow the stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvelle::core {

// Deeper than any document the program reads; the outermost array or object is level 1.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// False when an array or object in `text` lies more than `max_depth` levels deep. Brackets inside
// strings do not count; whether the text is valid JSON is left to the parser.
bool json_nesting_within(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

}  // namespace orvelle::core
