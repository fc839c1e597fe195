#include "app/detect/checks.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "app/constants.h"
#include "app/deploy/user_setup_registration.h"
#include "app/detect/node_requirement.h"
#include "app/node_git/install_folders.h"
#include "app/npm/claude_program.h"
#include "app/npm/npm_child.h"
#include "app/shell/user_path.h"
#include "core/letter_case.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "core/version_text.h"
#include "platform/environment.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/session_user.h"
#include "platform/system_folders.h"

namespace orvelle::app {

namespace {

std::atomic<long long> g_probe_limit_ms{PROBE_TIME_LIMIT.count()};

// A fixed location built from an environment variable; an unset variable takes `fallback`.
core::FilePath location(const char* variable, const char* fallback, std::initializer_list<const char*> parts) {
  core::FilePath p = core::utf8_to_path(platform::get_user_env(variable, fallback));
  for (const char* part : parts) p /= core::utf8_to_path(part);
  return p;
}

core::FilePath wt_fallback() { return location("LOCALAPPDATA", "", {"Microsoft", "WindowsApps", "wt.exe"}); }
core::FilePath claude_package_dir() {
  return location("APPDATA", "", {"npm", "node_modules", "@anthropic-ai", "claude-code"});
}

}  // namespace

#ifdef ORVELLE_TESTING_HOOKS
void set_probe_time_limit_for_testing(std::chrono::milliseconds limit) { g_probe_limit_ms = limit.count(); }
#endif

std::chrono::milliseconds probe_time_limit() { return std::chrono::milliseconds(g_probe_limit_ms.load()); }

std::pair<bool, std::string> run(const std::vector<std::string>& args) {
  platform::RunOptions options;
  options.time_limit = probe_time_limit();
  options.environment = elevation_safe_environment();
  const platform::RunResult result = platform::run_and_wait(args, options);
  switch (result.outcome) {
    case platform::RunOutcome::not_found:
    case platform::RunOutcome::timed_out: return {false, ""};
    case platform::RunOutcome::start_failed: throw platform::ProcessStartError(result.outcome, result.error);
    case platform::RunOutcome::ok: break;
  }
  std::string text = core::trim_unicode(result.stdout_text);
  if (text.empty()) text = core::trim_unicode(result.stderr_text);
  return {result.exit_code == 0, text};
}

NodeJudgement judged_node() {
  const core::FilePath program = node_program();
  if (platform::is_regular_file(program)) {
    if (auto [ok, out] = run({core::path_to_utf8(program), "--version"}); ok) {
      return judge_node({true, out}, program, claude_node_minimum(), platform::program_files_directory());
    }
  }
  return {{false, CHECK_NOT_FOUND}, std::nullopt};
}

CheckResult check_node() { return judged_node().row; }

std::optional<std::string> get_npm_path() {
  const core::FilePath script = npm_script();
  if (platform::is_regular_file(script)) return core::path_to_utf8(script);
  return std::nullopt;
}

CheckResult check_git() {
  const core::FilePath program = git_program();
  if (!platform::is_regular_file(program)) return {false, CHECK_NOT_FOUND};
  const auto [ok, out] = run({core::path_to_utf8(program), "--version"});
  if (!ok || out.empty()) return {false, CHECK_NOT_FOUND};
  if (const auto version = core::first_three_part_version(out)) return {true, "v" + *version};
  return {true, out};
}

CheckResult check_windows_terminal() {
  if (auto found = platform::find_executable_on_path("wt")) return {true, core::path_to_utf8(*found)};
  const core::FilePath fallback = wt_fallback();
  if (platform::is_regular_file(fallback)) return {true, core::path_to_utf8(fallback)};
  return {false, CHECK_NOT_FOUND};
}

std::optional<std::string> read_claude_pkg_version() {
  const core::FilePath file = claude_package_dir() / "package.json";
  if (!platform::is_regular_file(file)) return std::nullopt;
  try {
    const std::optional<std::string> bytes = platform::read_file(file);
    if (!bytes) return std::nullopt;
    const auto json = nlohmann::json::parse(*bytes);
    const auto it = json.find("version");
    if (it == json.end()) return std::nullopt;
    if (it->is_string()) {
      const std::string v = it->get<std::string>();
      if (!v.empty()) return "v" + v;
    } else if (it->is_number() && it->get<double>() != 0) {
      return "v" + it->dump();
    }
  } catch (const std::exception&) {
    // An unreadable or malformed package file only means the version is unknown.
  }
  return std::nullopt;
}

CheckResult check_claude_code() {
  const auto limit = probe_time_limit();
  // A package folder alone proves nothing: it may hold only the wrapper's placeholder, and
  // repair reinstalls what does not run.
  const std::vector<core::FilePath> dirs = claude_package_dirs(limit);
  if (auto version = runnable_claude_version_in(dirs, limit)) return {true, *version};
  return {false, dirs.empty() ? CHECK_NOT_FOUND : CHECK_CANNOT_RUN};
}

// Windows text on every platform, as the PATH holds it.
std::string node_path_entry() { return platform::program_files_directory().utf8() + "\\nodejs"; }

std::vector<std::string> check_path_entries(platform::Registry& registry) {
  const std::string path = core::fold_letter_case(platform::process_path());
  const auto on_path = [&](const std::string& folder) {
    return path.find(core::fold_letter_case(folder)) != std::string::npos;
  };
  std::vector<std::string> missing;
  const std::string node = node_path_entry();
  if (!on_path(node)) missing.push_back(node);
  // npm's folder is the user's own: their stored Path says, or ours where there is no registry.
  // Each user's setup puts it there when their part waits for their sign-in.
  if (per_user_work_deferred()) return missing;
  const std::string npm = user_npm_folder();
  const auto stored = user_path_has_npm(registry);
  if (!(stored ? *stored : on_path(npm))) missing.push_back(npm);
  return missing;
}

bool check_context_menu(platform::Registry& registry) {
  return registry.open_for_reading(platform::RegistryHive::local_machine, REG_DIR_SHELL).ok();
}

}  // namespace orvelle::app
