// Decoding bytes that merely claim to be UTF-8 (error bodies of remote services, say) the way
// Unicode recommends and the usual scripting runtimes do: each maximal subpart of an ill-formed
// sequence becomes one U+FFFD. A character cut off at the end of a buffer therefore shows as
// one replacement character, not one per byte, and the bytes after a bad one are read afresh.
#pragma once

#include <string>
#include <string_view>

namespace orvelle::core {

std::u32string decode_utf8_replacing(std::string_view bytes);

}  // namespace orvelle::core
