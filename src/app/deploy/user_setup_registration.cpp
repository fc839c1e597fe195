#include "app/deploy/user_setup_registration.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/constants.h"
#include "platform/atomic_file.h"
#include "platform/executable_path.h"
#include "platform/file_open.h"
#include "platform/file_system.h"
#include "platform/system_folders.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

std::atomic<bool>& deferred_flag() {
  static std::atomic<bool> deferred{false};
  return deferred;
}

// The command the system runs as each user: the copy in Program Files, quoted for its spaces.
std::string stub_command(const core::FilePath& program) { return "\"" + program.utf8() + "\" " + USER_SETUP_COMMAND; }

void copy_own_program(const core::FilePath& to) {
  const std::optional<std::string> bytes = platform::read_file(platform::executable_path());
  if (!bytes) throw std::runtime_error("cannot read " + platform::executable_path().utf8());
  platform::create_directories(to.parent_path());
  platform::replace_file_atomically(to, *bytes);
}

platform::RegistryResult<void> write_entry(platform::Registry& registry, const core::FilePath& program) {
  auto key = registry.create_for_writing(RegistryHive::local_machine, ACTIVE_SETUP_KEY);
  if (!key) return key.error();
  const std::string version = active_setup_version(std::chrono::system_clock::now());
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"", APP_NAME},
                                   {"ComponentID", APP_NAME},
                                   {"StubPath", stub_command(program)},
                                   {"Version", version}}) {
    if (auto written = (*key)->write_string(name, text); !written) return written.error();
  }
  return {};
}

}  // namespace

bool per_user_work_deferred() { return deferred_flag().load(); }
void defer_per_user_work(bool deferred) { deferred_flag().store(deferred); }

core::FilePath machine_program_folder() { return platform::program_files_directory() / APP_NAME; }

std::string active_setup_version(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss clock{seconds - day};
  char text[48];
  std::snprintf(text, sizeof text, "%d,%u,%d,%d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()) * 100 + static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()) * 100 + static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::optional<std::string> registered_user_setup_version(platform::Registry& registry) {
  auto key = registry.open_for_reading(RegistryHive::local_machine, ACTIVE_SETUP_KEY);
  if (!key) return std::nullopt;
  auto value = (*key)->read_value("Version");
  if (!value || !value->is_string()) return std::nullopt;
  return value->text;
}

bool register_user_setup(WorkerReporter& r, platform::Registry& registry) {
  r.step_status(STEP_CLAUDE, STATUS_RUNNING);
  r.log("无用户登录：Claude Code 将在每位用户下次登录时为其安装", LEVEL_INFO);
  const core::FilePath program = machine_program_folder() / MACHINE_PROGRAM_NAME;
  try {
    copy_own_program(program);
  } catch (const std::exception& e) {
    return r.finish_step(STEP_CLAUDE, false, "复制安装程序失败: " + std::string(e.what()), "登记失败");
  }
  if (auto written = write_entry(registry, program); !written) {
    return r.finish_step(STEP_CLAUDE, false, "登记用户登录时的安装失败: " + written.error().message, "登记失败");
  }
  return r.finish_step(STEP_CLAUDE, true, "已登记用户登录时的安装: " + stub_command(program), "用户登录时安装");
}

bool remove_user_setup(WorkerReporter& r, platform::Registry& registry) {
  bool removed = true;
  if (auto deleted = registry.delete_key(RegistryHive::local_machine, ACTIVE_SETUP_KEY); deleted) {
    r.log("已删除用户登录时的安装登记", LEVEL_OK);
  } else if (!deleted.error().is_absent()) {
    r.log("删除用户登录时的安装登记失败: " + deleted.error().message, LEVEL_ERROR);
    removed = false;
  }
  const core::FilePath folder = machine_program_folder();
  if (platform::exists(folder)) {
    try {
      platform::remove_all(folder);
    } catch (const std::exception& e) {
      r.log("删除 " + folder.utf8() + " 失败: " + e.what(), LEVEL_ERROR);
      removed = false;
    }
  }
  return removed;
}

}  // namespace orvelle::app
