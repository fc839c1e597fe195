#include "app/detect/doctor.h"

#include <optional>

#include "app/deploy/user_setup.h"
#include "app/deploy/user_setup_registration.h"
#include "app/detect/environment_conflicts.h"
#include "app/detect/new_terminal_path.h"
#include "app/detect/ps_execution_policy.h"
#include "app/node_git/install_folders.h"
#include "app/npm/claude_program.h"
#include "app/npm/npm_global_prefix.h"
#include "app/settings/config_manager.h"
#include "app/settings/user_json_file.h"
#include "app/settings/webfetch_preflight.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "core/version_text.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace orvelle::app {
namespace {

constexpr const char* REPAIR_FIX = "运行安装程序选择“修复”，或在命令行运行 orvelle repair。";
constexpr const char* CONFIGURE_FIX =
    "在安装程序中选择服务商并保存，或运行 orvelle configure --base-url URL --key-stdin。";

DoctorRow pass(std::string label, std::string detail) { return {std::move(label), true, std::move(detail), ""}; }
DoctorRow fail(std::string label, std::string detail, std::string fix) {
  return {std::move(label), false, std::move(detail), std::move(fix)};
}

// What a new terminal would run for `name`, checked against the program we stand behind: the
// one in its install folder (Claude Code: a shim in one of npm's global folders). A different
// program found first is reported, never run: it may be anything someone put on a PATH folder,
// and doctor may be running as administrator.
struct ProgramVersion {
  std::optional<std::string> version;
  std::string problem;
};

struct ExpectedProgram {
  const char* name;                          // as typed in a terminal
  std::vector<core::FilePath> folders;       // where the program a terminal finds must lie
  std::vector<std::string> version_command;  // empty: nothing installed to ask
};

bool inside_any(const core::FilePath& program, const std::vector<core::FilePath>& folders) {
  for (const core::FilePath& folder : folders) {
    if (path_is_inside(program, folder)) return true;
  }
  return false;
}

ProgramVersion program_version(platform::Registry& registry, const ExpectedProgram& expected,
                               const DoctorOptions& options) {
  const std::optional<core::FilePath> found = find_for_new_terminal(registry, expected.name);
  if (!found) return {std::nullopt, std::string("新打开的终端中找不到 ") + expected.name};
  const std::string where = core::path_to_utf8(*found);
  if (!inside_any(*found, expected.folders) || expected.version_command.empty()) {
    return {std::nullopt, "新打开的终端会运行 " + where + "，它不是本程序安装的 " + expected.name};
  }
  platform::RunOptions run;
  run.time_limit = options.program_time_limit;
  run.run_as = platform::RunAs::signed_in_user;
  std::vector<std::string> command = expected.version_command;
  command.push_back("--version");
  const platform::RunResult result = platform::run_and_wait(command, run);
  switch (result.outcome) {
    case platform::RunOutcome::ok: break;
    case platform::RunOutcome::timed_out: return {std::nullopt, where + " 运行超时"};
    default: return {std::nullopt, where + " 无法运行"};
  }
  const std::string output = core::trim_unicode(result.stdout_text + "\n" + result.stderr_text);
  const std::optional<std::string> version = core::first_three_part_version(output);
  if (result.exit_code != 0 || !version) {
    return {std::nullopt, where + " 运行失败 (退出码 " + std::to_string(result.exit_code) + ")"};
  }
  return {"v" + *version, ""};
}

DoctorRow program_row(platform::Registry& registry, const char* label, const ExpectedProgram& expected, const char* fix,
                      const DoctorOptions& options) {
  const ProgramVersion found = program_version(registry, expected, options);
  if (found.version) return pass(label, *found.version);
  return fail(label, found.problem, fix);
}

ExpectedProgram expected_claude(const DoctorOptions& options) {
  ExpectedProgram expected{"claude", npm_global_prefixes(), {}};
  const std::vector<core::FilePath> dirs = claude_package_dirs(options.program_time_limit);
  if (!dirs.empty()) expected.version_command = claude_program_command(dirs.front());
  return expected;
}

std::optional<std::string> text_member(const nlohmann::ordered_json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const std::string text = core::trim_unicode(it->get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

struct SavedProvider {
  DoctorRow row;
  nlohmann::ordered_json env = nlohmann::ordered_json::object();
  std::optional<std::string> base_url, key, model;
};

SavedProvider saved_provider() {
  SavedProvider saved;
  const core::FilePath file = claude_settings_path();
  const auto settings = read_user_json_file(file);
  if (!settings && !settings.error().is_absent()) {
    saved.row = fail("模型配置", core::path_to_utf8(file) + " 无法读取 (" + settings.error().message + ")",
                     "修正或删除该文件后重新保存服务商。");
    return saved;
  }
  if (settings) {
    const auto env = settings->data.find("env");
    if (env != settings->data.end() && env->is_object()) saved.env = *env;
  }
  saved.base_url = text_member(saved.env, "ANTHROPIC_BASE_URL");
  saved.key = text_member(saved.env, "ANTHROPIC_AUTH_TOKEN");
  if (!saved.key) saved.key = text_member(saved.env, "ANTHROPIC_API_KEY");
  saved.model = text_member(saved.env, "ANTHROPIC_MODEL");
  if (!saved.base_url || !saved.key) {
    saved.row = fail("模型配置", "未设置服务商", CONFIGURE_FIX);
  } else {
    const std::optional<std::string> name = text_member(saved.env, "PROVIDER_NAME");
    saved.row = pass("模型配置", (name ? *name + "  " : std::string()) + *saved.base_url);
  }
  return saved;
}

DoctorRow onboarding_row() {
  const core::FilePath file = claude_state_path();
  const auto state = read_user_json_file(file);
  if (!state && !state.error().is_absent()) {
    return fail("首次启动引导", core::path_to_utf8(file) + " 无法读取 (" + state.error().message + ")",
                "修正或删除该文件后重新保存服务商。");
  }
  const UserJsonContent content = state ? *state : UserJsonContent{};
  const auto flag = content.data.find("hasCompletedOnboarding");
  if (flag != content.data.end() && flag->is_boolean() && flag->get<bool>()) return pass("首次启动引导", "已跳过");
  return fail("首次启动引导", "Claude Code 首次启动时会显示登录界面",
              "重新保存服务商（安装程序或 orvelle configure）。");
}

DoctorRow conflicts_row(platform::Registry& registry, const nlohmann::ordered_json& env) {
  const std::vector<EnvironmentConflict> conflicts = environment_conflicts(registry, env);
  if (conflicts.empty()) return pass("环境变量", "无冲突");
  return fail("环境变量", "与所选服务商不一致: " + environment_conflict_names(conflicts),
              "在“系统属性 → 环境变量”中删除或改正这些变量。");
}

// Where Claude Code looks: CLAUDE_CODE_GIT_BASH_PATH, else bin\bash.exe of the Git whose
// cmd\git.exe is on the PATH, else Git's standard folder.
DoctorRow git_bash_row(platform::Registry& registry) {
  if (const auto named = platform::find_env("CLAUDE_CODE_GIT_BASH_PATH")) {
    if (platform::is_regular_file(core::utf8_to_path(*named))) return pass("Git Bash", *named);
    return fail("Git Bash", "CLAUDE_CODE_GIT_BASH_PATH 指向的文件不存在: " + *named,
                "将 CLAUDE_CODE_GIT_BASH_PATH 改为 bash.exe 的完整路径，或删除该变量。");
  }
  std::vector<core::FilePath> candidates;
  if (const auto git = find_for_new_terminal(registry, "git")) {
    candidates.push_back(git->parent_path().parent_path() / "bin" / "bash.exe");
  }
  candidates.push_back(git_folder(registry) / "bin" / "bash.exe");
  for (const core::FilePath& bash : candidates) {
    if (platform::is_regular_file(bash)) return pass("Git Bash", core::path_to_utf8(bash));
  }
  return fail("Git Bash", "未找到 bash.exe",
              "运行 orvelle repair 安装 Git，或把环境变量 CLAUDE_CODE_GIT_BASH_PATH 设为 bash.exe 的完整路径。");
}

// The entry opens Claude Code through PowerShell, which offices may block.
DoctorRow menu_row(platform::Registry& registry, const DoctorOptions& options) {
  if (!check_context_menu(registry)) return fail("右键菜单", "未注册", REPAIR_FIX);
  if (!powershell_starts(options.program_time_limit)) {
    return fail("右键菜单", "已注册，但 PowerShell 无法启动",
                "右键菜单的入口需要 PowerShell，本机的 PowerShell 可能被组策略或安全软件阻止：请在命令提示符 "
                "(cmd) 中进入文件夹后运行 claude。");
  }
  return pass("右键菜单", "已注册");
}

DoctorRow connection_row(const SavedProvider& saved, const DoctorOptions& options) {
  if (!saved.base_url || !saved.key) return fail("连接测试", "未测试: 未设置服务商", CONFIGURE_FIX);
  const ConnectionTestResult result = test_connection(*saved.base_url, *saved.key, saved.model.value_or(""),
                                                      CONNECTION_TEST_PATH, options.connection_time_limit);
  if (result.success) return pass("连接测试", result.message);
  return fail("连接测试", result.message, "检查 Base URL、API Key 和模型名称，以及网络与代理设置。");
}

// Claude Code asks api.anthropic.com about each domain before WebFetch fetches it, whatever
// provider is configured.
DoctorRow webfetch_row(const SavedProvider& saved, const DoctorOptions& options) {
  if (!saved.base_url || is_anthropic_api(*saved.base_url)) return pass("WebFetch", "无需设置");
  if (webfetch_preflight_skipped()) return pass("WebFetch", "不经域名检查 (skipWebFetchPreflight)");
  if (webfetch_preflight_reachable(options.connection_time_limit)) return pass("WebFetch", "域名检查服务可访问");
  return fail("WebFetch", "无法访问域名检查服务 api.anthropic.com，WebFetch 会拒绝每个网页",
              "在向导中重新保存服务商，或运行 orvelle configure：本程序会设置 skipWebFetchPreflight。");
}

// Only where a deployment registered each user's part for their sign-in.
std::optional<DoctorRow> user_setup_row(platform::Registry& registry) {
  const std::optional<UserSetupState> state = user_setup_state(registry);
  if (!state) return std::nullopt;
  if (state->done) return pass("本账户的安装", state->detail);
  const core::FilePath program = machine_program_folder() / MACHINE_PROGRAM_NAME;
  return fail("本账户的安装", state->detail,
              "注销后重新登录，或在命令提示符中运行: \"" + program.utf8() + "\" " + USER_SETUP_COMMAND);
}

}  // namespace

std::vector<DoctorRow> run_doctor(platform::Registry& registry, const DoctorOptions& options) {
  std::vector<DoctorRow> rows;
  rows.push_back(program_row(registry, "Claude Code", expected_claude(options), REPAIR_FIX, options));
  const core::FilePath node = node_folder();
  rows.push_back(
      program_row(registry, "Node.js", {"node", {node}, {core::path_to_utf8(node_program())}}, REPAIR_FIX, options));
  rows.push_back(
      program_row(registry, "npm", {"npm", {node}, {core::path_to_utf8(npm_script())}}, REPAIR_FIX, options));
  const SavedProvider saved = saved_provider();
  rows.push_back(saved.row);
  rows.push_back(onboarding_row());
  rows.push_back(conflicts_row(registry, saved.env));
  rows.push_back(git_bash_row(registry));
  rows.push_back(menu_row(registry, options));
  rows.push_back(connection_row(saved, options));
  rows.push_back(webfetch_row(saved, options));
  if (std::optional<DoctorRow> row = user_setup_row(registry)) rows.push_back(*row);
  return rows;
}

}  // namespace orvelle::app
