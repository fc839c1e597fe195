// The replacement script of a self-update: it waits for the old program to go, copies the new
// executable beside it (UPDATE_STAGED_SUFFIX) and renames that over it, starts it, and cleans up
// after itself. It runs in a window nobody sees, so it never waits for a key: when the copy or
// the rename still fails after a few tries (the old program held open, access refused), the old
// program stays exactly as it was and is started again, the staged copy is removed, and the
// script appends the reason to the log file.
//
// cmd reads a script's bytes in the console's code page, not as Unicode, and our users'
// temporary folder usually sits under a Chinese user name. So the script is written in that
// code page when every name in it has an exact equivalent there; otherwise the paths are
// written in their 8.3 short form (plain ASCII on the usual system); when neither works the
// script is refused before anything is started, so the user stays on a working program
// rather than on one whose update fails halfway.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_path.h"

namespace orvelle::app {

// Copy attempts, two seconds apart, before the script gives up and starts the old program.
inline constexpr int UPDATE_COPY_ATTEMPTS = 3;

// Added to the program's file name for the copy of the new version, in the program's folder,
// that is renamed over it. One that an interrupted update left behind is overwritten by the
// next update's copy.
inline constexpr const char* UPDATE_STAGED_SUFFIX = ".new";

// What the script appends to `log_file` when it gives up (after "[HH:MM:SS] " as the log's own
// records begin). ASCII: the script writes in the console's code page, the log is UTF-8.
inline constexpr const char* UPDATE_FAILED_LOG_LINE =
    "ERROR Update failed: the new version could not replace the program (still running or access "
    "denied); the previous version was kept and started again.";

// The script's lines, each ending in CR LF, as UTF-8 text. The values go in as given except that
// every "%" is doubled, which a script needs to keep it a plain character. The script runs as
// administrator, so taskkill ends the old program only in `session_id`, the session of the
// user who is updating, never a copy another signed-in user is running.
std::string update_script_text(std::string_view exe_name, std::string_view new_exe_path, std::string_view running_exe,
                               std::string_view log_file, unsigned session_id);

enum class UpdateScriptPaths {
  as_given,    // the paths as they are, in the code page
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
// when neither form fits the code page. `log_file` goes in as given when the code page has it,
// else through its folder's short form; failing both, the script logs to UPDATE_LOG_NAME beside
// the new executable instead, rather than refusing the update for its log. `session_id` as for
// update_script_text.
EncodedUpdateScript encode_update_script(const core::FilePath& new_exe_path, const core::FilePath& running_exe,
                                         const core::FilePath& log_file, const UpdateScriptEncoding& encoding,
                                         unsigned session_id);

}  // namespace orvelle::app
