#include "platform/file_move.h"

#include <windows.h>

#include <string>

#include "core/path_text.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {

void move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    throw FileMoveError("cannot rename " + core::path_to_utf8(from) + " to " + core::path_to_utf8(to) + ": " +
                        win32_error_text(error));
  }
}

}  // namespace orvelle::platform
