#include "platform/library_search.h"

#include <windows.h>

namespace orvelle::platform {

void load_libraries_from_system_folder_only() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace orvelle::platform
