// Writing bytes to this process's own standard output and error exactly as given: no
// LF to CR LF translation and no buffering, so that a reader sees each piece at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::platform {

void write_standard_output(std::string_view bytes);
void write_standard_error(std::string_view bytes);

}  // namespace orvelle::platform

namespace orvelle::platform {

// Makes a console window show the UTF-8 bytes written above as text (Windows consoles assume
// the OEM code page otherwise). Does nothing where output is not a console.
void use_utf8_console_output();

// Whether standard output is a terminal (a console window), rather than a file or a pipe.
bool standard_output_is_terminal();

}  // namespace orvelle::platform

namespace orvelle::platform {

// One line from this process's standard input, without its line end; nothing when the input
// ended before any character came. When the input is a terminal (a console window) the typing
// is not echoed, since the line is a secret such as an API key, and `prompt` is written to
// standard error first; piped input is read silently.
std::optional<std::string> read_standard_input_secret_line(std::string_view prompt);

}  // namespace orvelle::platform
