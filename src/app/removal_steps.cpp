#include "app/removal_steps.h"

#include <exception>
#include <optional>
#include <vector>

#include "app/checks.h"
#include "app/claude_code_step.h"
#include "app/config_manager.h"
#include "app/constants.h"
#include "app/context_menu.h"
#include "app/system_path.h"
#include "app/uninstall_registry.h"
#include "app/worker_message.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/file_system.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace orvelle::app {

namespace {

// Runs a program to its end, output captured. One that cannot be started is not ours to
// report: it ends the whole removal.
platform::RunResult run(const std::vector<std::string>& args, const platform::RunOptions& options = {}) {
  platform::RunResult result = platform::run_and_wait(args, options);
  if (!result.ok()) throw platform::ProcessStartError(result.outcome, result.error);
  return result;
}

core::FilePath env_dir(const char* variable, const char* fallback) {
  return core::utf8_to_path(platform::get_env(variable, fallback));
}

core::FilePath npm_dir() { return env_dir("APPDATA", "") / "npm"; }
core::FilePath scope_dir() { return npm_dir() / "node_modules" / "@anthropic-ai"; }

void succeeded(WorkerReporter& r, int step, const char* log, const char* detail) {
  r._log(log, LEVEL_OK);
  r._step_status(step, STATUS_PENDING);
  r._detail(step, detail);
}

bool failed(WorkerReporter& r, int step, const std::string& log, const char* detail) {
  r._log(log, LEVEL_ERROR);
  r._step_status(step, STATUS_ERROR);
  r._detail(step, detail);
  return false;
}

std::vector<core::FilePath> git_uninstaller_candidates() {
  return {
      env_dir("ProgramFiles", "C:\\Program Files") / "Git" / "unins000.exe",
      env_dir("ProgramFiles(x86)", "C:\\Program Files (x86)") / "Git" / "unins000.exe",
      env_dir("LOCALAPPDATA", "") / "Programs" / "Git" / "unins000.exe",
  };
}

}  // namespace

bool _claude_code_exists() { return platform::is_directory(scope_dir() / "claude-code"); }

void _clean_npm_claude_leftovers() {
  const core::FilePath npm = npm_dir();
  if (!platform::is_directory(npm)) return;
  for (const char* launcher : {"claude", "claude.cmd", "claude.ps1"}) {
    if (!platform::is_regular_file(npm / launcher)) continue;
    platform::remove(npm / launcher);
  }

  const core::FilePath scope = scope_dir();
  if (!platform::is_directory(scope)) return;
  for (const core::FilePath& entry : platform::directory_entries(scope)) {
    const std::string name = core::path_to_utf8(entry.filename());
    const bool ours = name == "claude-code" || name.starts_with(".claude-code-");
    if (ours && platform::is_directory(entry)) platform::remove_all(entry);
  }
  platform::remove(scope);  // only succeeds when nothing else is left in it
}

bool _uninstall_claude_code(WorkerReporter& r) {
  r._step_status(STEP_CLAUDE, STATUS_RUNNING);
  r._log("正在卸载 Claude Code...", LEVEL_INFO);
  const std::optional<std::string> npm = get_npm_path();
  if (!npm) return failed(r, STEP_CLAUDE, "未找到 npm，无法卸载 Claude Code。", "未找到 npm");

  const platform::RunResult result = run({*npm, "uninstall", "-g", CLAUDE_NPM_PACKAGE});
  _clean_npm_claude_leftovers();
  if (result.exit_code == 0 || !_claude_code_exists()) {
    succeeded(r, STEP_CLAUDE, "Claude Code 已卸载。", "已卸载");
    return true;
  }
  return failed(r, STEP_CLAUDE, "Claude Code 卸载失败:\n" + core::trim_unicode(result.stderr_text), "卸载失败");
}

bool _uninstall_node(WorkerReporter& r, platform::Registry& registry) {
  r._step_status(STEP_NODE, STATUS_RUNNING);
  r._log("正在卸载 Node.js...", LEVEL_INFO);
  if (const std::optional<std::string> product_code = _find_uninstall_string("Node.js", registry)) {
    const platform::RunResult msiexec = run({"msiexec", "/x", *product_code, "/qn", "/norestart"});
    if (msiexec.exit_code == 0) {
      succeeded(r, STEP_NODE, "Node.js 已卸载。", "已卸载");
      return true;
    }
    r._log("msiexec exit " + std::to_string(msiexec.exit_code) + " \u2014 trying wmic fallback...", LEVEL_WARN);
  }
  const platform::RunResult wmic =
      run({"wmic", "product", "where", "name like 'Node.js%'", "call", "uninstall", "/nointeractive"});
  if (wmic.exit_code == 0 && wmic.stdout_text.find("ReturnValue = 0") != std::string::npos) {
    succeeded(r, STEP_NODE, "Node.js 已卸载。", "已卸载");
    return true;
  }
  return failed(r, STEP_NODE, "Node.js 卸载失败或未找到。", "卸载失败");
}

std::string _cmd_line_for_uninstall_command(const std::string& command) {
  return "/s /c \"" + command + " " + GIT_UNINSTALL_FLAGS + "\"";
}

bool _uninstall_git(WorkerReporter& r, platform::Registry& registry) {
  r._step_status(STEP_GIT, STATUS_RUNNING);
  r._log("正在卸载 Git...", LEVEL_INFO);
  if (!check_git().installed) {
    r._log("未检测到 Git。", LEVEL_WARN);
    r._step_status(STEP_GIT, STATUS_PENDING);
    r._detail(STEP_GIT, "已移除");
    return true;
  }

  if (const std::optional<std::string> command = _find_git_uninstall_command(registry)) {
    r._log("在注册表中找到 Git 卸载命令。", LEVEL_INFO);
    platform::RunOptions options;
    options.command_line_tail = _cmd_line_for_uninstall_command(*command);
    const platform::RunResult cmd = run({"cmd"}, options);
    if (cmd.exit_code != 0) {
      r._log("注册表卸载命令退出码 " + std::to_string(cmd.exit_code) + "，尝试文件查找...", LEVEL_WARN);
    }
  }

  // Whatever the registry command did, an uninstaller file still in place gets its turn.
  for (const core::FilePath& uninstaller : git_uninstaller_candidates()) {
    if (!platform::is_regular_file(uninstaller)) continue;
    const std::string path = core::path_to_utf8(uninstaller);
    r._log("尝试卸载程序: " + path, LEVEL_INFO);
    if (run({path, "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}).exit_code == 0) break;
  }

  if (!check_git().installed) {
    succeeded(r, STEP_GIT, "Git 已卸载。", "已卸载");
    return true;
  }
  return failed(r, STEP_GIT, "Git 卸载失败或需要重启/重新登录。", "卸载失败");
}

bool _uninstall_path_entries(WorkerReporter& r, platform::Registry& registry) {
  r._step_status(STEP_PATH, STATUS_RUNNING);
  r._log("正在移除本安装程序添加的系统环境变量条目...", LEVEL_INFO);
  int removed = 0;
  int failures = 0;
  for (const char* placeholder : {PATH_NODE_PLACEHOLDER, PATH_NPM_PLACEHOLDER}) {
    const std::string expanded = platform::expand_env(placeholder);
    std::string failure;
    try {
      auto changed = remove_from_system_path(expanded, registry);
      if (changed) {
        if (*changed) {
          r._log("已从系统环境变量移除: " + expanded, LEVEL_OK);
          ++removed;
        } else {
          r._log("不在系统环境变量中（跳过）: " + expanded, LEVEL_INFO);
        }
        continue;
      }
      failure = changed.error().message;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    r._log("移除失败 " + expanded + ": " + failure, LEVEL_ERROR);
    ++failures;
  }

  if (failures > 0) {
    r._step_status(STEP_PATH, STATUS_ERROR);
    r._detail(STEP_PATH, "失败 (" + std::to_string(failures) + " 条)");
    return false;
  }
  r._step_status(STEP_PATH, STATUS_PENDING);
  r._detail(STEP_PATH, removed > 0 ? "已移除 " + std::to_string(removed) + " 条" : std::string("无需移除"));
  return true;
}

bool _uninstall_context_menu(WorkerReporter& r, platform::Registry& registry) {
  r._step_status(STEP_MENU, STATUS_RUNNING);
  r._log("正在移除右键菜单...", LEVEL_INFO);
  try {
    remove_context_menu_entries(registry);
    set_classic_context_menu(false, registry);
    restart_explorer();
  } catch (const std::exception& e) {
    return failed(r, STEP_MENU, std::string("移除右键菜单失败: ") + e.what(), "失败");
  }
  succeeded(r, STEP_MENU, "右键菜单已移除。", "已移除");
  return true;
}

bool _uninstall_model_config(WorkerReporter& r) {
  r._step_status(STEP_MODEL, STATUS_RUNNING);
  r._log("正在移除模型配置...", LEVEL_INFO);
  try {
    clear_model_config();
  } catch (const std::exception& e) {
    return failed(r, STEP_MODEL, std::string("移除模型配置失败: ") + e.what(), "失败");
  }
  succeeded(r, STEP_MODEL, "模型配置已移除。", "已移除");
  return true;
}

}  // namespace orvelle::app
