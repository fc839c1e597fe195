// Standard Base64 (RFC 4648 section 4: "+" and "/", "=" padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::core {

// Always padded, no line breaks.
std::string base64_encode(std::string_view bytes);

// Lenient the way the service's own tooling is: characters outside the alphabet (line
// breaks, blanks, stray punctuation) are skipped, and a padding sequence that completes a
// group ends the data. Refused (nothing returned): any byte outside ASCII, and data whose
// characters do not end on a whole group of four (padding left off, or a single stray
// character).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace orvelle::core
