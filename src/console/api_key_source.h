// Where the console commands take the provider's API key from. A key on the command line can
// be read by any program on the PC (Task Manager shows it, process lists log it), so standard
// input and the ORVELLE_API_KEY variable come first and --key is kept with a warning.
#pragma once

#include <string>

#include "console/console_io.h"
#include "console/console_options.h"

namespace orvelle::console {

// The key from --key-stdin (its first line), --key, or ORVELLE_API_KEY, in that order of
// preference, with surrounding blanks trimmed. Warns on `io.err` when --key was used. Throws
// UsageError when the key is missing or empty, or both --key and --key-stdin are given.
std::string api_key_from(const ConsoleOptions& options, const ConsoleIo& io);

}  // namespace orvelle::console
