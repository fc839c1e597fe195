// Text for programs that read bytes in a legacy code page rather than Unicode: cmd reads a
// batch script through the console's code page, so a script that names a folder under a
// Chinese user name must be written in that code page, or name the folder by its 8.3 form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/file_path.h"

namespace orvelle::platform {

inline constexpr unsigned UTF8_CODE_PAGE = 65001;

// The code page a newly opened console starts with, which is the one cmd uses to read a
// script it runs: GetOEMCP() on Windows (65001 where the system runs on UTF-8). Linux, where
// no console decodes anything: 65001.
unsigned console_code_page();

// `utf8` in `code_page`, or nothing when some character has no exact equivalent there: a
// best-fit look-alike ("a" for "ä") or a "?" would name another file. 65001 gives the text
// unchanged. Linux, which has no code-page tables: 65001 as on Windows, any other code page
// only for ASCII text.
std::optional<std::string> encode_in_code_page(std::string_view utf8, unsigned code_page);

// The 8.3 form of an existing file or folder's path (GetShortPathNameW), or nothing when the
// system gives none. A volume without short names gives the long path back, which is then
// returned as it is. Linux: nothing.
std::optional<core::FilePath> short_path_name(const core::FilePath& path);

}  // namespace orvelle::platform
