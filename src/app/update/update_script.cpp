#include "app/update/update_script.h"

#include <array>

#include "app/update/updater.h"
#include "core/path_text.h"
#include "platform/code_page.h"

namespace orvelle::app {
namespace {

std::string doubled_percent(std::string_view value) {
  std::string out;
  for (char c : value) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::optional<std::string> encoded(const UpdateScriptEncoding& encoding, const std::string& text) {
  return encoding.encode(text, encoding.code_page);
}

// The log file as the script can name it in the code page (see encode_update_script).
std::string log_in_script(const UpdateScriptEncoding& encoding, const core::FilePath& log_file,
                          const core::FilePath& new_exe) {
  const std::string as_given = core::path_to_utf8(log_file);
  if (!log_file.empty() && encoded(encoding, as_given)) return as_given;
  if (!log_file.empty()) {
    if (const auto folder = encoding.short_path(log_file.parent_path())) {
      const std::string short_form = core::path_to_utf8(*folder / log_file.filename());
      if (encoded(encoding, short_form)) return short_form;
    }
  }
  return core::path_to_utf8(new_exe.parent_path() / UPDATE_LOG_NAME);
}

std::optional<std::string> script_bytes(const UpdateScriptEncoding& encoding, const std::string& exe_name,
                                        const core::FilePath& new_exe, const core::FilePath& running_exe,
                                        const core::FilePath& log_file, unsigned session_id) {
  return encoded(encoding, update_script_text(exe_name, core::path_to_utf8(new_exe), core::path_to_utf8(running_exe),
                                              log_in_script(encoding, log_file, new_exe), session_id));
}

}  // namespace

std::string update_script_text(std::string_view exe_name, std::string_view new_exe_path, std::string_view running_exe,
                               std::string_view log_file, unsigned session_id) {
  const std::string name = doubled_percent(exe_name);
  const std::string new_exe = doubled_percent(new_exe_path);
  const std::string running = doubled_percent(running_exe);
  const std::string log = doubled_percent(log_file);
  // The new program is copied beside the old one and then renamed over it: a copy cut short
  // (a full disk, the script ended) leaves only the staged file, never half a program, and the
  // rename either happens whole or not at all.
  // Named after the program's own name even where the paths are written short, so that a copy
  // an interrupted update left behind is the one the next update overwrites.
  const std::size_t folder_end = running.find_last_of("\\/");
  const std::string staged = (folder_end == std::string::npos ? std::string() : running.substr(0, folder_end + 1)) +
                             name + UPDATE_STAGED_SUFFIX;
  const std::array<std::string, 21> lines = {
      "@echo off",
      "taskkill /F /IM \"" + name + "\" /FI \"SESSION eq " + std::to_string(session_id) + "\" >nul 2>&1",
      "set /a tries=0",
      ":retry",
      "timeout /t 2 /nobreak >nul",
      "copy /Y \"" + new_exe + "\" \"" + staged + "\"",
      "if errorlevel 1 goto again",
      "move /Y \"" + staged + "\" \"" + running + "\"",
      "if not errorlevel 1 goto replaced",
      ":again",
      "set /a tries+=1",
      "if %tries% lss " + std::to_string(UPDATE_COPY_ATTEMPTS) + " goto retry",
      "del \"" + staged + "\" >nul 2>&1",
      // The redirection first: a digit at the end of the text would otherwise name a handle.
      ">>\"" + log + "\" echo [%time:~0,8%] " + UPDATE_FAILED_LOG_LINE,
      "start \"\" \"" + running + "\"",
      "goto end",
      ":replaced",
      "start \"\" \"" + running + "\"",
      "del \"" + new_exe + "\"",
      ":end",
      "del \"%~f0\"",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

UpdateScriptEncoding platform_script_encoding(unsigned code_page) {
  return UpdateScriptEncoding{code_page, platform::encode_in_code_page, platform::short_path_name};
}

EncodedUpdateScript encode_update_script(const core::FilePath& new_exe_path, const core::FilePath& running_exe,
                                         const core::FilePath& log_file, const UpdateScriptEncoding& encoding,
                                         unsigned session_id) {
  const std::string exe_name = core::path_to_utf8(running_exe.filename());
  if (auto bytes = script_bytes(encoding, exe_name, new_exe_path, running_exe, log_file, session_id)) {
    return EncodedUpdateScript{*std::move(bytes), UpdateScriptPaths::as_given};
  }

  const std::optional<core::FilePath> short_new = encoding.short_path(new_exe_path);
  const std::optional<core::FilePath> short_running = encoding.short_path(running_exe);
  if (short_new && short_running) {
    const std::string image_name =
        encoded(encoding, exe_name) ? exe_name : core::path_to_utf8(short_running->filename());
    if (auto bytes = script_bytes(encoding, image_name, *short_new, *short_running, log_file, session_id)) {
      return EncodedUpdateScript{*std::move(bytes), UpdateScriptPaths::short_form};
    }
  }
  throw UpdateError("cannot write the update script: \"" + core::path_to_utf8(new_exe_path) + "\" or \"" +
                    core::path_to_utf8(running_exe) + "\" has characters outside code page " +
                    std::to_string(encoding.code_page) + " and no short form that fits it");
}

}  // namespace orvelle::app
