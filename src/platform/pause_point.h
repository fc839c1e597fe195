// Named places where a test run of the program can be made to stop, so that a test can end the
// process right there, as a user ending it or a crash would: ORVELLE_TEST_PAUSE_AT names the
// place; on reaching it the program creates the file named by ORVELLE_TEST_PAUSE_SIGNAL and
// waits to be ended. Only test builds have them; elsewhere the call does nothing.
#pragma once

#include <string_view>

namespace orvelle::platform {

// "path-write": a PATH edit has read the value and is about to write it.
// "file-replace": a whole-file replacement has every byte on the disk and is about to rename.
void pause_point(std::string_view name);

}  // namespace orvelle::platform
