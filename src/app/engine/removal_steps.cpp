#include "app/engine/removal_steps.h"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "app/constants.h"
#include "app/detect/checks.h"
#include "app/engine/worker_message.h"
#include "app/node_git/install_folders.h"
#include "app/node_git/node_uninstall_entry.h"
#include "app/node_git/uninstall_registry.h"
#include "app/npm/claude_code_step.h"
#include "app/npm/npm_global_prefix.h"
#include "app/npm/update_registry.h"
#include "app/settings/config_manager.h"
#include "app/settings/webfetch_preflight.h"
#include "app/shell/context_menu.h"
#include "app/shell/system_path.h"
#include "app/shell/user_path.h"
#include "core/letter_case.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/session_user.h"
#include "platform/system_folders.h"

namespace orvelle::app {

namespace {

// Runs a program to its end, output captured. One that cannot be started leaves the step as
// ProcessStartError, which the worker reports for this component alone.
platform::RunResult run_to_end(const std::vector<std::string>& args, const platform::RunOptions& options = {}) {
  platform::RunResult result = platform::run_and_wait(args, options);
  if (!result.ok()) throw platform::ProcessStartError(result.outcome, result.error);
  return result;
}

core::FilePath env_dir(const char* variable, const char* fallback) {
  return core::utf8_to_path(platform::get_user_env(variable, fallback));
}

core::FilePath npm_dir() { return env_dir("APPDATA", "") / "npm"; }

void succeeded(WorkerReporter& r, StepId step, const char* log, const char* detail) {
  r.log(log, LEVEL_OK);
  r.step_status(step, STEP_STATUS_PENDING);
  r.detail(step, detail);
}

bool failed(WorkerReporter& r, StepId step, const std::string& log, const char* detail) {
  return r.finish_step(step, false, log, detail);
}

// Only from Git's own folder, which only administrators can write: an unins000.exe in a user's
// folder may be anything.
std::vector<core::FilePath> git_uninstaller_candidates(platform::Registry& registry) {
  return {git_folder(registry) / "unins000.exe"};
}

// An uninstall command runs only when the program it starts lies in `folder`.
bool command_runs_from(const std::string& command, const core::FilePath& folder) {
  return path_is_inside(core::FilePath(uninstall_command_program(command)), folder);
}

}  // namespace

bool claude_code_exists() { return claude_code_exists(npm_dir()); }

bool claude_code_exists(const core::FilePath& prefix) {
  return platform::is_directory(prefix / "node_modules" / "@anthropic-ai" / "claude-code");
}

void clean_npm_claude_leftovers() { clean_npm_claude_leftovers(npm_dir()); }

void clean_npm_claude_leftovers(const core::FilePath& npm) {
  if (!platform::is_directory(npm)) return;
  for (const char* launcher : {"claude", "claude.cmd", "claude.ps1"}) {
    if (!platform::is_regular_file(npm / launcher)) continue;
    platform::remove(npm / launcher);
  }

  const core::FilePath scope = npm / "node_modules" / "@anthropic-ai";
  if (platform::is_directory(scope)) {
    for (const core::FilePath& entry : platform::directory_entries(scope)) {
      const std::string name = core::path_to_utf8(entry.filename());
      // The platform package is a global package of its own when it had to be fetched apart.
      const bool ours = name == "claude-code" || name == "claude-code-win32-x64" || name.starts_with(".claude-code-");
      if (ours && platform::is_directory(entry)) platform::remove_all(entry);
    }
  }
  // Each only when nothing else is left in it: npm's folders go when Claude Code was their only
  // package.
  platform::remove(scope);
  platform::remove(npm / "node_modules");
  platform::remove(npm);
}

namespace {

// Deletes Claude Code from every folder npm may have installed it in; the package folders that
// are still there afterwards.
std::vector<core::FilePath> clean_every_prefix() {
  std::vector<core::FilePath> left;
  for (const core::FilePath& prefix : npm_global_prefixes()) {
    clean_npm_claude_leftovers(prefix);
    if (claude_code_exists(prefix)) left.push_back(prefix / "node_modules" / "@anthropic-ai" / "claude-code");
  }
  return left;
}

// Without a working npm the package is only files: its folder and its command shims.
bool remove_claude_code_without_npm(WorkerReporter& r, const std::string& why) {
  r.log(why, LEVEL_WARN);
  const std::vector<core::FilePath> left = clean_every_prefix();
  if (left.empty()) {
    succeeded(r, STEP_CLAUDE, "Claude Code 已卸载。", "已卸载");
    return true;
  }
  std::string log = "未找到 npm，无法卸载 Claude Code。";
  for (const core::FilePath& folder : left) log += "\n未能删除: " + core::path_to_utf8(folder);
  return failed(r, STEP_CLAUDE, log, "卸载失败");
}

}  // namespace

bool uninstall_claude_code(WorkerReporter& r) {
  r.step_status(STEP_CLAUDE, STATUS_RUNNING);
  r.log("正在卸载 Claude Code...", LEVEL_INFO);
  forget_registry_for_updates(r, platform::system_registry());
  const std::optional<std::string> npm = get_npm_path();
  if (!npm) return remove_claude_code_without_npm(r, "未找到 npm，直接删除 Claude Code 的文件。");

  platform::RunOptions options;
  options.output_encoding = platform::OutputEncoding::utf8;  // npm writes UTF-8 whatever the code page
  options.run_as = platform::RunAs::signed_in_user;
  const platform::RunResult result = platform::run_and_wait({*npm, "uninstall", "-g", CLAUDE_NPM_PACKAGE}, options);
  if (!result.ok()) {
    return remove_claude_code_without_npm(r, "无法运行 npm (" + result.error + ")，直接删除 Claude Code 的文件。");
  }
  const bool left = !clean_every_prefix().empty();
  if (result.exit_code == 0 || !left) {
    succeeded(r, STEP_CLAUDE, "Claude Code 已卸载。", "已卸载");
    return true;
  }
  return failed(r, STEP_CLAUDE, "Claude Code 卸载失败:\n" + core::trim_unicode(result.stderr_text), "卸载失败");
}

namespace {

bool node_removed(WorkerReporter& r) {
  succeeded(r, STEP_NODE, "Node.js 已卸载。", "已卸载");
  return true;
}

// The way left when wmic could not remove Node.js: the uninstall command of the entry itself.
// An MSI command names a product code, taken through msiexec /x like the first attempt, unless it
// is the one that attempt already used; any other command runs as written.
bool node_by_entry_command(WorkerReporter& r, const std::string& entry, platform::Registry& registry,
                           const MsiexecRetry& retry) {
  const std::optional<std::string> command = node_uninstall_command(entry, registry);
  if (!command) return false;
  const std::optional<std::string> code = msi_product_code_in(*command);
  if (code && core::equal_ignoring_letter_case(*code, entry)) return false;
  if (!code && !command_runs_from(*command, node_folder(registry))) {
    r.log("卸载项中的卸载命令不在 Node.js 的安装目录中，不予运行: " + *command, LEVEL_WARN);
    return false;
  }
  r.log("使用卸载项中的卸载命令: " + *command, LEVEL_INFO);
  if (code) return msiexec_succeeded(run_msiexec({msiexec_program(), "/x", *code, "/qn", "/norestart"}, r, retry), r);

  platform::RunOptions options;
  options.command_line_tail = "/d /s /c \"" + *command + "\"";
  const platform::RunResult result = platform::run_and_wait({platform::command_interpreter().utf8()}, options);
  if (!result.ok()) r.log("无法运行卸载命令: " + result.error, LEVEL_WARN);
  return result.ok() && result.exit_code == 0;
}

}  // namespace

bool uninstall_node(WorkerReporter& r, platform::Registry& registry, const MsiexecRetry& retry) {
  r.step_status(STEP_NODE, STATUS_RUNNING);
  r.log("正在卸载 Node.js...", LEVEL_INFO);
  const std::optional<std::string> product_code = find_uninstall_string("Node.js", registry);
  if (product_code) {
    const platform::RunResult msiexec =
        run_msiexec({msiexec_program(), "/x", *product_code, "/qn", "/norestart"}, r, retry);
    if (msiexec_succeeded(msiexec, r)) return node_removed(r);
    if (msiexec.ok()) {
      r.log("msiexec exit " + std::to_string(msiexec.exit_code) + " \u2014 trying wmic fallback...", LEVEL_WARN);
    } else {
      r.log("无法运行 msiexec: " + msiexec.error + " \u2014 trying wmic fallback...", LEVEL_WARN);
    }
  }
  const platform::RunResult wmic =
      platform::run_and_wait({platform::system_program({"wbem", "wmic.exe"}).utf8(), "product", "where",
                              "name like 'Node.js%'", "call", "uninstall", "/nointeractive"});
  if (wmic.ok() && wmic.exit_code == 0 && wmic.stdout_text.find("ReturnValue = 0") != std::string::npos) {
    return node_removed(r);
  }
  // Current Windows 11 has no wmic at all.
  if (!wmic.ok()) r.log("无法运行 wmic: " + wmic.error, LEVEL_WARN);
  if (product_code && node_by_entry_command(r, *product_code, registry, retry)) return node_removed(r);
  return failed(r, STEP_NODE, "Node.js 卸载失败或未找到。", "卸载失败");
}

std::string cmd_line_for_uninstall_command(const std::string& command) {
  return "/d /s /c \"" + command + " " + GIT_UNINSTALL_FLAGS + "\"";
}

bool uninstall_git(WorkerReporter& r, platform::Registry& registry) {
  r.step_status(STEP_GIT, STATUS_RUNNING);
  r.log("正在卸载 Git...", LEVEL_INFO);
  if (!check_git().installed) {
    r.log("未检测到 Git。", LEVEL_WARN);
    r.step_status(STEP_GIT, STEP_STATUS_PENDING);
    r.detail(STEP_GIT, "已移除");
    return true;
  }

  const std::optional<std::string> command = find_git_uninstall_command(registry);
  if (command && !command_runs_from(*command, git_folder(registry))) {
    r.log("注册表中的 Git 卸载命令不在 Git 的安装目录中，不予运行: " + *command, LEVEL_WARN);
  } else if (command) {
    r.log("在注册表中找到 Git 卸载命令。", LEVEL_INFO);
    platform::RunOptions options;
    options.command_line_tail = cmd_line_for_uninstall_command(*command);
    const platform::RunResult cmd = run_to_end({platform::command_interpreter().utf8()}, options);
    if (cmd.exit_code != 0) {
      r.log("注册表卸载命令退出码 " + std::to_string(cmd.exit_code) + "，尝试文件查找...", LEVEL_WARN);
    }
  }

  // Whatever the registry command did, an uninstaller file still in place gets its turn.
  for (const core::FilePath& uninstaller : git_uninstaller_candidates(registry)) {
    if (!platform::is_regular_file(uninstaller)) continue;
    const std::string path = core::path_to_utf8(uninstaller);
    r.log("尝试卸载程序: " + path, LEVEL_INFO);
    if (run_to_end({path, "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}).exit_code == 0) break;
  }

  if (!check_git().installed) {
    succeeded(r, STEP_GIT, "Git 已卸载。", "已卸载");
    return true;
  }
  return failed(r, STEP_GIT, "Git 卸载失败或需要重启/重新登录。", "卸载失败");
}

namespace {

// One removal of ours: true when it changed something, logged either way; failures counted.
struct PathRemovals {
  int removed = 0;
  int failures = 0;
};

void count_removal(WorkerReporter& r, PathRemovals& counts, const std::string& what,
                   const std::function<platform::RegistryResult<bool>()>& remove) {
  std::string failure;
  try {
    auto changed = remove();
    if (changed) {
      if (*changed) {
        r.log("已从系统环境变量移除: " + what, LEVEL_OK);
        ++counts.removed;
      } else {
        r.log("不在系统环境变量中（跳过）: " + what, LEVEL_INFO);
      }
      return;
    }
    failure = changed.error().message;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  r.log("移除失败 " + what + ": " + failure, LEVEL_ERROR);
  ++counts.failures;
}

}  // namespace

bool uninstall_path_entries(WorkerReporter& r, platform::Registry& registry) {
  r.step_status(STEP_PATH, STATUS_RUNNING);
  r.log("正在移除本安装程序添加的系统环境变量条目...", LEVEL_INFO);
  PathRemovals counts;
  const std::string node = node_path_entry();
  count_removal(r, counts, node, [&] { return remove_from_system_path(node, registry); });
  // npm's folder: from the user's own PATH, and from the machine PATH where earlier versions
  // put it.
  count_removal(r, counts, user_npm_folder(), [&]() -> platform::RegistryResult<bool> {
    auto user = remove_npm_from_user_path(registry);
    auto machine = remove_profile_entries_from_system_path(registry);
    if (!user) return user.error();
    if (!machine) return machine.error();
    return *user || !machine->empty();
  });
  const int removed = counts.removed;
  const int failures = counts.failures;

  if (failures > 0) {
    r.step_status(STEP_PATH, STATUS_ERROR);
    r.detail(STEP_PATH, "失败 (" + std::to_string(failures) + " 条)");
    return false;
  }
  r.step_status(STEP_PATH, STEP_STATUS_PENDING);
  r.detail(STEP_PATH, removed > 0 ? "已移除 " + std::to_string(removed) + " 条" : std::string("无需移除"));
  return true;
}

bool uninstall_context_menu(WorkerReporter& r, platform::Registry& registry) {
  r.step_status(STEP_MENU, STATUS_RUNNING);
  r.log("正在移除右键菜单...", LEVEL_INFO);
  try {
    remove_context_menu_entries(registry);
    remove_stored_icon();
    set_classic_context_menu(false, registry);
    restart_explorer();
  } catch (const std::exception& e) {
    return failed(r, STEP_MENU, std::string("移除右键菜单失败: ") + e.what(), "失败");
  }
  succeeded(r, STEP_MENU, "右键菜单已移除。", "已移除");
  return true;
}

bool uninstall_model_config(WorkerReporter& r) {
  r.step_status(STEP_MODEL, STATUS_RUNNING);
  r.log("正在移除模型配置...", LEVEL_INFO);
  try {
    clear_model_config();
    forget_webfetch_preflight_skip();
  } catch (const std::exception& e) {
    return failed(r, STEP_MODEL, std::string("移除模型配置失败: ") + e.what(), "失败");
  }
  succeeded(r, STEP_MODEL, "模型配置已移除。", "已移除");
  return true;
}

}  // namespace orvelle::app
