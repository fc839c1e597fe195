// Letter case as Windows users expect it when they compare folder names.
#pragma once

#include <string>
#include <string_view>

namespace orvelle::core {

// Lower-cases ASCII letters and the capitals of Latin-1, Greek and Cyrillic; Chinese text has
// no case and stays as it is.
std::string fold_letter_case(std::string_view text);

// Whether two texts are equal once their letter case is folded.
bool equal_ignoring_letter_case(std::string_view a, std::string_view b);

}  // namespace orvelle::core
