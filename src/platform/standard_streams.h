// Writing bytes to this process's own standard output and error exactly as given: no
// LF to CR LF translation and no buffering, so that a reader sees each piece at once.
#pragma once

#include <string_view>

namespace orvelle::platform {

void write_standard_output(std::string_view bytes);
void write_standard_error(std::string_view bytes);

}  // namespace orvelle::platform
