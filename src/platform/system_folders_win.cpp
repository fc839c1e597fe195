#include "platform/system_folders.h"

#include <windows.h>

#include <string>

#include "platform/environment.h"
#include "platform/wide_path.h"

namespace orvelle::platform {

core::FilePath system_directory() {
#ifdef ORVELLE_TESTING_HOOKS
  if (const auto stand_in = find_env("ORVELLE_TEST_SYSTEM_DIRECTORY")) return core::FilePath(*stand_in);
#endif
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length >= folder.size()) {
    folder.resize(length);
    length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  // Without it there is no trustworthy place to start the system's tools from; a path that
  // names nothing makes each start fail instead of searching.
  if (length == 0 || length >= folder.size()) return core::FilePath("C:\\nonexistent\\system32");
  folder.resize(length);
  return path_from_wide(folder);
}

}  // namespace orvelle::platform
