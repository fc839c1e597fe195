#include "platform/system_folders.h"

#include "platform/environment.h"

namespace orvelle::platform {

core::FilePath system_directory() {
#ifdef ORVELLE_TESTING_HOOKS
  if (auto folder = find_env("ORVELLE_TEST_SYSTEM_DIRECTORY"); folder && !folder->empty()) {
    return core::FilePath(*folder);
  }
#endif
  return core::FilePath("/nonexistent/system32");
}

core::FilePath windows_directory() { return system_directory(); }

core::FilePath program_files_directory() { return core::FilePath(get_env("ProgramFiles", "C:\\Program Files")); }

}  // namespace orvelle::platform
