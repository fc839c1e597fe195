// Text that arrived from outside, made safe to show inside one log line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelle::core {

// `text` in double quotes, with '"' and '\' escaped by a backslash and every control character
// (NUL among them) written as \xNN, so that the line stays one line and shows exactly what
// arrived. Text longer than `max_bytes` is cut at a character boundary and marked with "…".
std::string quoted_for_log(std::string_view text, std::size_t max_bytes = 120);

}  // namespace orvelle::core
