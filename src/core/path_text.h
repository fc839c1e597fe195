// Conversions between file system paths and UTF-8 text (std::string).
#pragma once

#include <string>
#include <string_view>

#include "core/file_path.h"

namespace orvelle::core {

inline std::string path_to_utf8(const FilePath& p) { return p.utf8(); }

inline FilePath utf8_to_path(std::string_view text) { return FilePath(text); }

}  // namespace orvelle::core
