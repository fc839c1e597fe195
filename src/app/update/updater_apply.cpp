#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/installer_log.h"
#include "app/update/update_script.h"
#include "app/update/update_staging.h"
#include "app/update/updater.h"
#include "core/path_text.h"
#include "platform/code_page.h"
#include "platform/executable_path.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "platform/system_folders.h"

namespace orvelle::app {
namespace {

constexpr int SHOW_HIDDEN = 0;  // SW_HIDE

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void write_script(const core::FilePath& script, const std::string& bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(script, "wb"));
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  const int error = errno;
  if (file) ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) {
    throw UpdateError("cannot write the update script " + core::path_to_utf8(script) + ": " +
                      std::strerror(error != 0 ? error : errno));
  }
}

// By its full path: a bare "cmd.exe" would be looked for in the current directory first.
bool launch_elevated_hidden(const core::FilePath& script) {
  return platform::shell_execute_runas(platform::command_interpreter(), "/d /c \"" + core::path_to_utf8(script) + "\"",
                                       SHOW_HIDDEN);
}

// The last look before the elevated script copies the staged executable: a file that is not
// the one verified is removed with the script, and nothing is started.
void refuse_unless_verified(const StagedUpdate& update, const core::FilePath& script) {
  std::string actual;
  try {
    actual = staged_file_sha256(update.exe);
  } catch (const UpdateError&) {
    platform::remove(script);
    throw;
  }
  if (actual != update.sha256) {
    platform::remove(script);
    platform::remove(update.exe);
    const std::string message = "the staged update " + core::path_to_utf8(update.exe) +
                                " changed after it was verified: expected " + update.sha256 + ", got " + actual;
    installer_log().error(message);
    throw UpdateError(message);
  }
}

}  // namespace

void apply_update_with(const StagedUpdate& update, const ApplyUpdateOptions& options) {
  const core::FilePath running_exe = options.running_exe.empty() ? platform::executable_path() : options.running_exe;
  const core::FilePath directory = options.directory.empty() ? update_staging_directory() : options.directory;
  const unsigned code_page = options.code_page != 0 ? options.code_page : platform::console_code_page();

  const std::optional<unsigned> session = platform::current_session_id();
  if (!session) throw UpdateError("the session of this process is unknown: the update script is not written");

  core::FilePath log_file = options.log_file.empty() ? installer_log().file_path() : options.log_file;
  if (log_file.empty()) log_file = directory / UPDATE_LOG_NAME;

  const EncodedUpdateScript script =
      encode_update_script(update.exe, running_exe, log_file, platform_script_encoding(code_page), *session);
  const core::FilePath script_path = directory / UPDATE_SCRIPT_NAME;
  write_script(script_path, script.bytes);
  refuse_unless_verified(update, script_path);

  const bool started = options.launch ? options.launch(script_path) : launch_elevated_hidden(script_path);
  if (!started) throw UpdateError("the update script could not be started: " + core::path_to_utf8(script_path));

  // The script copies over our executable, which Windows keeps locked while we run: leave
  // now, without waiting for windows or threads.
  if (options.exit_process) {
    options.exit_process();
  } else {
    std::_Exit(0);
  }
}

}  // namespace orvelle::app
