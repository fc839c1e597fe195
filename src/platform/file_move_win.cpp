#include "platform/file_move.h"

#include <windows.h>

#include <string>

#include "core/path_text.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {

void move_file_replacing(const core::FilePath& from, const core::FilePath& to) {
  if (!MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    throw FileMoveError("cannot rename " + core::path_to_utf8(from) + " to " + core::path_to_utf8(to) + ": " +
                        win32_error_text(error));
  }
}

}  // namespace orvelle::platform
