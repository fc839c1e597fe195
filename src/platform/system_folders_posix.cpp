#include "platform/system_folders.h"

#include "platform/environment.h"

namespace orvelle::platform {

core::FilePath system_directory() {
#ifdef ORVELLE_TESTING_HOOKS
  if (const auto stand_in = find_env("ORVELLE_TEST_SYSTEM_DIRECTORY")) return core::FilePath(*stand_in);
#endif
  return core::FilePath("/nonexistent/system32");
}

}  // namespace orvelle::platform
