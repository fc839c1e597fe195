#include "app/startup/startup.h"

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "app/startup/test_mode.h"
#include "core/command_line.h"
#include "core/path_text.h"
#include "platform/executable_path.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/own_arguments.h"
#include "platform/session_user.h"
#include "platform/shell.h"

namespace orvelle::app {

namespace {

constexpr int SHOW_NORMAL = 1;

// No file, or something else in its place, or a failure to read it: no settings.
std::string read_whole_file(const core::FilePath& file) {
  if (!platform::is_regular_file(file)) return {};
  return platform::read_file(file).value_or(std::string());
}

std::string config_value(const core::ConfigMap& config, const std::string& key) {
  const auto it = config.find(key);
  return it == config.end() ? std::string() : it->second;
}

}  // namespace

core::FilePath config_dir() { return platform::executable_path().parent_path(); }

core::ConfigMap read_config_ini_in(const core::FilePath& dir) {
  return core::parse_config_ini(read_whole_file(dir / "config.ini"));
}

core::ConfigMap read_config_ini() { return read_config_ini_in(config_dir()); }

bool is_logging_enabled() { return config_value(read_config_ini(), "logging") == "1"; }

Logger& setup_error_log(const core::FilePath& dir) {
  Logger& log = installer_log();
  if (config_value(read_config_ini_in(dir), "logging") != "1") {
    log.discard();
    return log;
  }
  const core::FilePath file = dir / log_file_name(platform::local_time_now());
  if (log.open_file(file)) log.info("Log started: " + core::path_to_utf8(file));
  return log;
}

Logger& setup_error_log() { return setup_error_log(config_dir()); }

bool is_admin() { return platform::is_user_an_admin(); }

std::string elevation_parameters(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) {
    if (!text.empty()) text += ' ';
    text += core::quote_windows_argument_always(arg);
  }
  return text;
}

void elevate() {
  platform::shell_execute_runas(platform::executable_path(), elevation_parameters(platform::own_arguments()),
                                SHOW_NORMAL);
  std::exit(0);
}

void set_dpi_awareness() { platform::set_dpi_awareness(); }

std::string describe_exception(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

bool adopt_session_user() {
  const std::optional<platform::SessionUser> user = platform::find_session_user();
  if (!user) {
    installer_log().warning("No user is signed in to this desktop: per-user work cannot be done now");
    return false;
  }
  platform::use_session_user(*user);
  if (!user->sid.empty()) installer_log().info("Per-user work is done for the signed-in user " + user->sid);
  return true;
}

int main(const StartupServices& services) {
  const core::FilePath dir = services.config_dir();
  setup_error_log(dir);

  if (config_value(read_config_ini_in(dir), "mode") == "test") {
    TEST_MODE = true;
    installer_log().info("Test mode enabled via config.ini");
  }

  if (!services.is_admin()) {
    services.elevate();
    return 0;
  }

  services.set_dpi_awareness();
  adopt_session_user();

  try {
    services.run_window();
  } catch (...) {
    const std::string description = describe_exception(std::current_exception());
    installer_log().critical("Unhandled exception:\n" + description);
    if (services.write_stderr) services.write_stderr(description + "\n");
  }
  return 0;
}

}  // namespace orvelle::app
