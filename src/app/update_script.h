// The replacement script of a self-update: twelve lines that wait for the old program to go,
// copy the new executable over it, start it, and clean up after themselves.
//
// cmd reads a script's bytes in the console's code page, not as Unicode, and our users'
// temporary folder usually sits under a Chinese user name. So the script is written in that
// code page when every name in it has an exact equivalent there; otherwise the paths are
// written in their 8.3 short form (plain ASCII on the usual system); when neither works the
// script is refused before anything is started, so the user stays on a working program
// rather than on one whose update fails halfway.
#pragma once

#include "core/file_path.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle::app {

// The twelve lines, each ending in CR LF, as UTF-8 text. The values go in as given except that
// every "%" is doubled, which a script needs to keep it a plain character. The script runs as
// administrator, so taskkill ends the old program only in `session_id`, the session of the
// user who is updating, never a copy another signed-in user is running.
std::string update_script_text(std::string_view exe_name, std::string_view new_exe_path,
                               std::string_view running_exe, unsigned session_id);

enum class UpdateScriptPaths {
  as_given,  // the paths as they are, in the code page
  short_form,  // the 8.3 forms of both paths
};

struct EncodedUpdateScript {
  std::string bytes;  // in the code page
  UpdateScriptPaths paths = UpdateScriptPaths::as_given;
};

// How to put text into the code page and how to find a short path; the platform's own
// (platform/code_page.h) unless a test says otherwise.
struct UpdateScriptEncoding {
  unsigned code_page = 0;
  std::function<std::optional<std::string>(std::string_view, unsigned)> encode;
  std::function<std::optional<core::FilePath>(const core::FilePath&)> short_path;
};
UpdateScriptEncoding platform_script_encoding(unsigned code_page);

// The script for replacing `running_exe` with `new_exe_path`, both existing files. In the short
// form, the image name that taskkill looks for stays the long file name when the code page has
// it (that is the name the running process has), else it is the short one. Throws UpdateError
// when neither form fits the code page. `session_id` as for update_script_text.
EncodedUpdateScript encode_update_script(const core::FilePath& new_exe_path,
                                         const core::FilePath& running_exe,
                                         const UpdateScriptEncoding& encoding, unsigned session_id);

}  // namespace orvelle::app
