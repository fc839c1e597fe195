#include "platform/system_folders.h"

#include <windows.h>
// shlobj.h after windows.h
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/environment.h"
#include "platform/wide_path.h"

namespace orvelle::platform {
namespace {

core::FilePath from_system(UINT (*get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH] = {};
  const UINT n = get(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return core::FilePath("C:\\Windows\\System32");
  return path_from_wide(std::wstring_view(buffer, n));
}

#ifdef ORVELLE_TESTING_HOOKS
std::optional<core::FilePath> test_folder(const char* variable) {
  const std::optional<std::string> value = find_env(variable);
  if (!value || value->empty()) return std::nullopt;
  return core::FilePath(*value);
}
#endif

}  // namespace

core::FilePath system_directory() {
#ifdef ORVELLE_TESTING_HOOKS
  if (auto folder = test_folder("ORVELLE_TEST_SYSTEM_DIRECTORY")) return *folder;
#endif
  return from_system(&GetSystemDirectoryW);
}

core::FilePath windows_directory() {
#ifdef ORVELLE_TESTING_HOOKS
  if (auto folder = test_folder("ORVELLE_TEST_SYSTEM_DIRECTORY")) return *folder;
#endif
  return from_system(&GetSystemWindowsDirectoryW);
}

core::FilePath program_files_directory() {
#ifdef ORVELLE_TESTING_HOOKS
  if (auto folder = test_folder("ProgramFiles")) return *folder;
#endif
  PWSTR found = nullptr;
  core::FilePath folder("C:\\Program Files");
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, KF_FLAG_DEFAULT, nullptr, &found)) && found) {
    folder = path_from_wide(found);
  }
  CoTaskMemFree(found);
  return folder;
}

}  // namespace orvelle::platform
