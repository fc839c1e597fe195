#include "platform/library_search.h"

namespace orvelle::platform {

void load_libraries_from_system_folder_only() {}

}  // namespace orvelle::platform
