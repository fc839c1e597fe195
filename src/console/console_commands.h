// The commands of the `orvelle` console program.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/detect/doctor.h"
#include "app/engine/worker_message.h"
#include "console/console_io.h"
#include "console/console_options.h"

namespace orvelle::console {

int command_detect(const ConsoleIo& io);
int command_install(const ConsoleIo& io, const ConsoleOptions& options);
int command_repair(const ConsoleIo& io, const ConsoleOptions& options);
int command_uninstall(const ConsoleIo& io, const ConsoleOptions& options);
int command_configure(const ConsoleIo& io, const ConsoleOptions& options);
int command_test_connection(const ConsoleIo& io, const ConsoleOptions& options);
int command_providers(const ConsoleIo& io, const ConsoleOptions& options);
// Prints one row per check and gives EXIT_CODE_SUCCESS only when every check passed.
int command_doctor(const ConsoleIo& io, platform::Registry& registry, const app::DoctorOptions& options = {});
// This user's part of a deployment, recorded in their HKEY_CURRENT_USER for `doctor`.
int command_user_setup(const ConsoleIo& io);

// The removal's step identifiers for a "--components" list ("claude,node,git,path,menu,model");
// every component when `list` is empty. Throws UsageError for an unknown name.
std::set<app::StepId> parse_components(const std::string& list);

// Parses `args` and runs the command; a usage error prints the usage text and gives EXIT_CODE_USAGE,
// any other failure prints "[error] " and its text and gives EXIT_CODE_FAILURE.
int run_console(const std::vector<std::string>& args, const ConsoleIo& io);

}  // namespace orvelle::console
