// Where an archive member may be written: the member's stored name turned into a path that
// stays below the folder it is unpacked into, whatever the name holds. An archive is data
// from the network; a name such as "../../x.exe", "/etc/x", "C:\x.exe" or "a:stream" must
// not reach a file outside that folder.
#pragma once

#include <string_view>

#include "core/file_path.h"

namespace orvelle::core {

// The stored name split at "/" and "\", with a leading drive ("C:"), empty, "." and ".."
// parts dropped, characters that Windows does not allow in a file name (control characters
// and < > : " | ? *) replaced by "_", trailing dots and blanks removed (Windows drops them
// itself, so "..." and ". ." would otherwise mean a parent folder), parts left empty dropped,
// and device names (CON, NUL, COM1, ... with or without an extension) prefixed with "_".
// Bytes that are not UTF-8 become U+FFFD. The result is relative, holds no ".." and may be
// empty.
core::FilePath archive_member_relative_path(std::string_view stored_name);

}  // namespace orvelle::core
