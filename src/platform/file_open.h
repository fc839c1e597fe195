// fopen for paths that may hold any Unicode characters (on Windows the narrow fopen would go
// through the ANSI code page and lose a Chinese user name), and whole-file reads on top of it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "core/file_path.h"

namespace orvelle::platform {

// `mode` is an fopen mode such as "ab" or "rb". Returns nullptr on failure.
std::FILE* open_file(const core::FilePath& path, const char* mode);

// The file's bytes, or nothing when it cannot be opened or read to its end.
std::optional<std::string> read_file(const core::FilePath& path);

}  // namespace orvelle::platform
