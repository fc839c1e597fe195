// File access for minizip that takes the archive's path as UTF-8: its own default goes
// through the narrow fopen, which on Windows reads the path in the ANSI code page and cannot
// open a temporary folder under a Chinese user name on most systems.
#pragma once

#include <string>

#include <minizip/ioapi.h>

#include "core/file_path.h"

namespace orvelle::app {

// Functions for unzOpen2_64 / zipOpen2_64; the path argument given to those is then a
// `const char*` to the UTF-8 text of zip_path_argument().
zlib_filefunc64_def utf8_path_zip_file_functions();

// The UTF-8 text to hand to unzOpen2_64 / zipOpen2_64 with those functions.
std::string zip_path_argument(const core::FilePath& path);

}  // namespace orvelle::app
