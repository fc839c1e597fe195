#include "platform/executable_path.h"

#include <windows.h>

#include <string>

#include "platform/wide_path.h"

namespace orvelle::platform {

core::FilePath executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return path_from_wide(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace orvelle::platform
