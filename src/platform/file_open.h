// fopen for paths that may hold any Unicode characters (on Windows the narrow fopen would go
// through the ANSI code page and lose a Chinese user name).
#pragma once

#include <cstdio>
#include <filesystem>

namespace orvelle::platform {

// `mode` is an fopen mode such as "ab" or "rb". Returns nullptr on failure.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace orvelle::platform
