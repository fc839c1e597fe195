// Detection: what of the installer's components is present. The checks change nothing; they
// run tools with "--version", look at files, read the environment and open one registry key.
// They keep no state and may run on several threads at once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/detect/check_result.h"
#include "app/detect/node_requirement.h"
#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

// How long one version probe may run before it is killed and counts as absent.
inline constexpr std::chrono::milliseconds PROBE_TIME_LIMIT{10000};

// The limit in force (PROBE_TIME_LIMIT unless a test shortened it).
std::chrono::milliseconds probe_time_limit();

// Runs a program and waits for it (at most the probe time limit). (false, "") when it cannot
// be found or runs too long; otherwise (exit code 0, stdout trimmed or, when that is empty,
// stderr trimmed). Any other failure to start it throws platform::ProcessStartError.
std::pair<bool, std::string> run(const std::vector<std::string>& args);

// Node.js is the node.exe of its install folder (install_folders.h), never one found on PATH.
// Older than Claude Code's minimum it is judged by node_requirement.h: not installed when it
// lies under Program Files, installed (with the minimum in its detail) elsewhere.
CheckResult check_node();
// The same with the reason for the Node.js step's log.
NodeJudgement judged_node();
CheckResult check_git();
// Git is the cmd\git.exe of its install folder, never one found on PATH.
// Claude Code is installed only when the program in npm's global folder (claude_program.h)
// answers `--version` with a version; "无法运行" when a package folder exists but its program
// does not run.
CheckResult check_claude_code();
CheckResult check_windows_terminal();

// The Node.js folder's npm.cmd when it exists, else nothing.
std::optional<std::string> get_npm_path();

// "v" and the version of the installed Claude Code package, or nothing.
std::optional<std::string> read_claude_pkg_version();

// The Node.js folder as the machine PATH holds it: {Program Files}\nodejs.
std::string node_path_entry();

// The PATH folders (expanded, in their own letter case) that are missing, Node.js first: the
// Node.js folder when the process PATH lacks it (containment is tested on the whole PATH text,
// ignoring case); npm's folder when the session user's stored Path lacks it (user_path.h), or,
// where the registry cannot be read, when the process PATH does.
std::vector<std::string> check_path_entries(platform::Registry& registry = platform::system_registry());

// Whether the folder verb key of the context menu exists.
bool check_context_menu(platform::Registry& registry = platform::system_registry());

#ifdef ORVELLE_TESTING_HOOKS
// Shortens the probe time limit so tests of a hanging tool finish quickly.
void set_probe_time_limit_for_testing(std::chrono::milliseconds limit);
#endif

}  // namespace orvelle::app
