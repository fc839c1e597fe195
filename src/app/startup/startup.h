// Start-up: launch settings from config.ini, the optional log, test mode, elevation, DPI
// awareness, then the window's event loop. Every path ends with exit status 0.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/installer_log.h"
#include "core/config_ini.h"
#include "core/file_path.h"

namespace orvelle::app {

// The directory of the running executable; config.ini and the log files live there.
core::FilePath config_dir();

// Reads and parses config.ini anew on every call. No file, a directory in its place, or a
// read failure gives the empty map.
core::ConfigMap read_config_ini();
core::ConfigMap read_config_ini_in(const core::FilePath& dir);

bool is_logging_enabled();

// Configures the `installer` logger from config.ini in `dir`: the discarding handler unless
// logging is "1", else a new log file named from the local time. A log file that cannot be
// created leaves the logger discarding; the program runs on without a log.
Logger& setup_error_log(const core::FilePath& dir);
Logger& setup_error_log();

// IsUserAnAdmin; any failure to make the call gives false.
bool is_admin();
// Re-launches the program through the "runas" verb with its own arguments and ends the
// process with status 0.
[[noreturn]] void elevate();
// The parameter text handed to the elevated copy: every argument in double quotes, joined by
// single blanks, quoted so that each one reaches the copy exactly as it was given.
std::string elevation_parameters(const std::vector<std::string>& args);

void set_dpi_awareness();

// Makes the user signed in to this desktop the one the per-user work is done for
// (platform/session_user.h), and logs who that is when it is not our own account. False when
// there is nobody (the system account with nobody signed in).
bool adopt_session_user();

// What the start-up sequence needs from the outside world; tests replace the parts.
struct StartupServices {
  std::function<core::FilePath()> config_dir = orvelle::app::config_dir;
  std::function<bool()> is_admin = orvelle::app::is_admin;
  std::function<void()> elevate = [] { orvelle::app::elevate(); };
  std::function<void()> set_dpi_awareness = orvelle::app::set_dpi_awareness;
  // Builds the window and runs its event loop until the window is destroyed.
  std::function<void()> run_window;
  std::function<void(std::string_view)> write_stderr;
};

// The start-up sequence. Returns the process's exit status, which is always 0.
int main(const StartupServices& services);

// "<type>: <what>" for a failure that escaped the window.
std::string describe_exception(std::exception_ptr failure);

}  // namespace orvelle::app
