#include "app/shell/context_menu.h"

#include <exception>

#include "app/deploy/user_setup_registration.h"
#include "app/detect/checks.h"
#include "app/engine/worker_message.h"
#include "app/startup/resources.h"
#include "core/path_text.h"
#include "platform/acting_as_session_user.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/session_user.h"
#include "platform/system_folders.h"

namespace orvelle::app {

namespace {

using platform::RegistryHive;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr auto USER = RegistryHive::current_user;

[[noreturn]] void fail(const platform::RegistryError& error) { throw ContextMenuError(error.message); }

void write_key(platform::Registry& registry, RegistryHive hive, const char* path,
               std::initializer_list<std::pair<const char*, std::string>> values) {
  auto key = registry.create_for_writing(hive, path);
  if (!key) fail(key.error());
  for (const auto& [name, text] : values) {
    if (auto written = (*key)->write_string(name, text); !written) fail(written.error());
  }
}

// An absent key is already what we want.
void delete_if_present(platform::Registry& registry, RegistryHive hive, const char* path) {
  if (auto deleted = registry.delete_key(hive, path); !deleted && !deleted.error().is_absent()) {
    fail(deleted.error());
  }
}

struct MenuTarget {
  const char* verb_key;
  const char* command_key;
  const char* placeholder;
};

constexpr MenuTarget TARGETS[] = {
    {REG_DIR_SHELL, REG_DIR_SHELL_CMD, "%V"},
    {REG_BG_SHELL, REG_BG_SHELL_CMD, "%W"},
};

}  // namespace

std::string wt_command(std::string_view folder_var) {
  const bool terminal = check_windows_terminal().installed;
  if (folder_var == "%V") return terminal ? CMD_WT_DIR : CMD_PS_DIR;
  return terminal ? CMD_WT_BG : CMD_PS_BG;
}

core::FilePath resolve_icon_path() {
  // Nobody's profile while a deployment runs us with nobody signed in: beside the program every
  // user's setup runs, which every user can read.
  if (per_user_work_deferred()) return machine_program_folder() / "icon.ico";
  const std::optional<std::string> local = platform::find_user_env("LOCALAPPDATA");
  const std::optional<std::string> profile = platform::find_user_env("USERPROFILE");
  const core::FilePath base = local                          ? core::utf8_to_path(*local)
                              : profile && !profile->empty() ? core::utf8_to_path(*profile)
                                                             : platform::home_directory();
  return base / "ClaudeCode" / "icon.ico";
}

void ensure_icon(const core::FilePath& dest_path) {
  {
    const platform::ActingAsSessionUser as_the_user;
    platform::create_directories(dest_path.parent_path());
  }
  const core::FilePath resources = packaged_resources_directory();
  const core::FilePath beside_exe = platform::executable_path().parent_path();
  for (const core::FilePath& candidate : {resources / "assets" / "icon.ico", resources / "icon.ico",
                                          beside_exe / "assets" / "icon.ico", beside_exe / "icon.ico"}) {
    if (!platform::is_regular_file(candidate)) continue;
    // Read with our rights (our own folders), written with the user's into theirs; beside it
    // and renamed over it, so the copy that Explorer shows is never half written. A failure
    // only leaves the entry without a fresh icon.
    if (const auto bytes = platform::read_file(candidate)) {
      try {
        const platform::ActingAsSessionUser as_the_user;
        platform::replace_file_atomically(dest_path, *bytes);
      } catch (const platform::FileReplaceError&) {
      } catch (const platform::FileSystemError&) {
      }
    }
    return;
  }
}

void remove_stored_icon() {
  const core::FilePath icon = resolve_icon_path();
  try {
    const platform::ActingAsSessionUser as_the_user;
    platform::remove(icon);
    if (!per_user_work_deferred()) platform::remove(icon.parent_path());  // only when empty
  } catch (const std::exception&) {
  }
}

void write_context_menu_entries(platform::Registry& registry) {
  const core::FilePath icon = resolve_icon_path();
  ensure_icon(icon);
  for (const MenuTarget& target : TARGETS) {
    if (platform::is_regular_file(icon)) {
      write_key(registry, MACHINE, target.verb_key, {{"", MENU_LABEL}, {"Icon", core::path_to_utf8(icon)}});
    } else {
      write_key(registry, MACHINE, target.verb_key, {{"", MENU_LABEL}});
    }
    write_key(registry, MACHINE, target.command_key, {{"", wt_command(target.placeholder)}});
  }
}

void remove_context_menu_entries(platform::Registry& registry) {
  for (const MenuTarget& target : TARGETS) {
    delete_if_present(registry, MACHINE, target.command_key);
    delete_if_present(registry, MACHINE, target.verb_key);
  }
}

void set_classic_context_menu(bool enable, platform::Registry& registry) {
  if (enable) {
    write_key(registry, USER, REG_CLASSIC_CLSID, {{"", ""}});
    return;
  }
  delete_if_present(registry, USER, REG_CLASSIC_CLSID);
  (void)registry.delete_key(USER, REG_CLASSIC_CLSID_PARENT);  // someone else's subkeys may keep it
}

std::vector<std::string> explorer_taskkill_command(unsigned session_id) {
  return {platform::system_program({"taskkill.exe"}).utf8(), "/F", "/IM", "explorer.exe", "/FI",
          "SESSION eq " + std::to_string(session_id)};
}

void restart_explorer() {
  const std::optional<unsigned> session = platform::current_session_id();
  if (!session) {
    throw platform::ProcessStartError(platform::RunOutcome::start_failed,
                                      "the session of this process is unknown, so Explorer is left running");
  }
  // Both as the user: an Explorer started from here would run as administrator, and so would
  // everything the user then opens from it.
  platform::RunOptions as_user;
  as_user.run_as = platform::RunAs::signed_in_user;
  const platform::RunResult killed = platform::run_and_wait(explorer_taskkill_command(*session), as_user);
  if (!killed.ok()) throw platform::ProcessStartError(killed.outcome, killed.error);
  platform::DetachedOptions detached;
  detached.run_as = platform::RunAs::signed_in_user;
  platform::start_detached({(platform::windows_directory() / "explorer.exe").utf8()}, detached);
}

bool write_context_menu(WorkerReporter& r, platform::Registry& registry) {
  r.step_status(STEP_MENU, STATUS_RUNNING);
  r.log("正在写入右键菜单注册表...", LEVEL_INFO);
  try {
    write_context_menu_entries(registry);
    r.log("右键菜单已写入。", LEVEL_OK);
    if (per_user_work_deferred()) {
      // The classic menu is each user's own switch: their setup sets it as they sign in, before
      // their Explorer starts.
      r.log("经典右键菜单将在每位用户登录时启用。", LEVEL_INFO);
    } else {
      set_classic_context_menu(true, registry);
      r.log("已启用经典右键菜单 (Windows 11)。", LEVEL_OK);
      restart_explorer();
      r.log("资源管理器已重启，右键菜单生效。", LEVEL_OK);
    }
  } catch (const std::exception& e) {
    r.log(std::string("右键菜单设置失败: ") + e.what(), LEVEL_ERROR);
    r.step_status(STEP_MENU, STATUS_ERROR);
    r.detail(STEP_MENU, "失败");
    return false;
  }
  r.step_status(STEP_MENU, STATUS_OK);
  r.detail(STEP_MENU, "已安装");
  return true;
}

}  // namespace orvelle::app
