// Where the program's DLLs may come from.
#pragma once

namespace orvelle::platform {

// From here on, DLLs the process loads by name (delay-loaded imports included) come from the
// system folder only, never from the folder the program was started from, where a downloaded
// installer sits beside whatever else was downloaded. Call it first thing in the entry point.
// Does nothing where the platform has no such search.
void load_libraries_from_system_folder_only();

}  // namespace orvelle::platform
