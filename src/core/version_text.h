// Versions picked out of program output and file names by hand, so that the program carries
// no regular-expression engine for three fixed shapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::core {

// The first "digits.digits.digits" in the text (each run of digits taken whole), e.g. "2.44.0"
// in "git version 2.44.0.windows.1".
std::optional<std::string> first_three_part_version(std::string_view text);

// When text starts with prefix and one or more digits and dots follow it, those digits and
// dots ("node-v" + "20.11.0-x64.msi" gives "20.11.0"); nothing otherwise.
std::optional<std::string> dotted_digits_after(std::string_view text, std::string_view prefix);

// Between `min_parts` and `max_parts` runs of decimal digits joined by single dots, nothing
// else ("22.12.0" for three; not "22..0", "22.12.0 " or digits of another script).
bool is_dotted_numbers(std::string_view text, int min_parts, int max_parts);

}  // namespace orvelle::core
