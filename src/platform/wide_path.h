// Paths as the UTF-16 text the system's wide-character functions take and give.
#pragma once

#include <string>
#include <string_view>

#include "core/file_path.h"
#include "core/utf.h"

namespace orvelle::platform {

inline std::wstring wide_path(const core::FilePath& p) { return core::utf8_to_wide(p.utf8()); }

inline core::FilePath path_from_wide(std::wstring_view text) { return core::FilePath(core::wide_to_utf8(text)); }

}  // namespace orvelle::platform
