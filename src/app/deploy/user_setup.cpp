#include "app/deploy/user_setup.h"

#include <exception>

#include "app/deploy/deployed_provider.h"
#include "app/deploy/user_setup_registration.h"
#include "app/npm/claude_code_step.h"
#include "app/shell/context_menu.h"
#include "app/shell/user_path.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

bool add_npm_folder_to_user_path(WorkerReporter& r) {
  r.step_status(STEP_PATH, STATUS_RUNNING);
  r.log("正在添加到用户 PATH: " + user_npm_folder(), LEVEL_INFO);
  const auto added = add_npm_to_user_path();
  if (!added)
    return r.finish_step(STEP_PATH, false, "添加失败 " + user_npm_folder() + ": " + added.error().message, "失败");
  return r.finish_step(STEP_PATH, true, (*added ? "已添加: " : "已存在: ") + user_npm_folder(), "完成");
}

// Explorer starts after the sign-in's setup, so it reads the switch without a restart.
bool enable_classic_menu(WorkerReporter& r) {
  r.step_status(STEP_MENU, STATUS_RUNNING);
  try {
    set_classic_context_menu(true);
  } catch (const std::exception& e) {
    return r.finish_step(STEP_MENU, false, std::string("右键菜单设置失败: ") + e.what(), "失败");
  }
  return r.finish_step(STEP_MENU, true, "已启用经典右键菜单 (Windows 11)。", "已安装");
}

bool save_kept_provider(WorkerReporter& r, const DeployedProvider& provider) {
  r.step_status(STEP_MODEL, STATUS_RUNNING);
  try {
    save_deployed_provider(provider);
  } catch (const std::exception& e) {
    return r.finish_step(STEP_MODEL, false, "保存模型配置失败: " + std::string(e.what()), "失败");
  }
  return r.finish_step(STEP_MODEL, true,
                       "已保存部署的模型配置: " + (provider.name.empty() ? provider.base_url : provider.name), "完成");
}

}  // namespace

Components user_setup_components(const core::FilePath& program_folder) {
  Components rows = {
      {STEP_PATH, "path", [](WorkerReporter& r) { return add_npm_folder_to_user_path(r); }, {}, {}},
      {STEP_CLAUDE, "claude", [](WorkerReporter& r) { return install_claude_code(r); }, {}, {}},
      {STEP_MENU, "menu", [](WorkerReporter& r) { return enable_classic_menu(r); }, {}, {}},
  };
  // Read now, so that an unusable file ends the run before anything is installed.
  if (std::optional<DeployedProvider> provider = kept_deployed_provider(program_folder)) {
    rows.push_back({STEP_MODEL,
                    "model",
                    [provider = *provider](WorkerReporter& r) { return save_kept_provider(r, provider); },
                    {},
                    {}});
  }
  return rows;
}

platform::RegistryResult<void> record_user_setup(bool succeeded, platform::Registry& registry) {
  const std::string version = registered_user_setup_version(registry).value_or("");
  auto key = registry.create_for_writing(RegistryHive::current_user, USER_SETUP_STATE_KEY);
  if (!key) return key.error();
  return (*key)->write_string(USER_SETUP_STATE_VALUE, version + (succeeded ? " ok" : " failed"));
}

std::optional<UserSetupState> user_setup_state(platform::Registry& registry) {
  const std::optional<std::string> version = registered_user_setup_version(registry);
  if (!version) return std::nullopt;
  std::string recorded;
  if (auto key = registry.open_for_reading(RegistryHive::current_user, USER_SETUP_STATE_KEY)) {
    if (auto value = (*key)->read_value(USER_SETUP_STATE_VALUE); value && value->is_string()) recorded = value->text;
  }
  if (recorded == *version + " ok") return UserSetupState{true, "已完成"};
  if (recorded == *version + " failed") return UserSetupState{false, "上次运行失败"};
  return UserSetupState{false, "尚未运行"};
}

}  // namespace orvelle::app
