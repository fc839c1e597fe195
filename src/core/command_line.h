// Windows command-line text built so that CommandLineToArgvW (and the C runtime's argv
// parser, which follows the same rules) gives back exactly the arguments passed in: an
// argument with blanks, tabs, double quotes or trailing backslashes arrives intact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvelle::core {

// One argument, quoted only when it needs to be (empty, or holding a blank, tab, newline,
// vertical tab or double quote).
std::string quote_windows_argument(std::string_view arg);

// One argument always wrapped in double quotes, with the same escaping rules.
std::string quote_windows_argument_always(std::string_view arg);

// The arguments quoted and joined by single blanks.
std::string join_windows_command_line(const std::vector<std::string>& args);

// The inverse, following CommandLineToArgvW for everything after the program name
// (used by tests and by the console front end's own argument handling).
std::vector<std::string> split_windows_arguments(std::string_view text);

}  // namespace orvelle::core
