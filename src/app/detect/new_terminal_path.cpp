#include "app/detect/new_terminal_path.h"

#include <algorithm>
#include <string>

#include "app/detect/environment_conflicts.h"
#include "app/shell/system_path.h"
#include "core/path_text.h"
#include "platform/environment.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;

std::optional<std::string> path_value(platform::Registry& registry, RegistryHive hive, const char* key_path) {
  auto key = registry.open_for_reading(hive, key_path);
  if (!key) return key.error().is_absent() ? std::optional<std::string>("") : std::nullopt;
  auto value = (*key)->read_value(REG_SYSTEM_PATH_VALUE);
  if (!value) return value.error().is_absent() ? std::optional<std::string>("") : std::nullopt;
  if (!value->is_string()) return std::nullopt;
  return value->text;
}

}  // namespace

std::optional<std::vector<core::FilePath>> new_terminal_path(platform::Registry& registry) {
  const auto machine = path_value(registry, RegistryHive::local_machine, REG_SYSTEM_ENV);
  const auto user = path_value(registry, RegistryHive::current_user, REG_USER_ENV);
  if (!machine && !user) return std::nullopt;
  std::vector<core::FilePath> folders;
  for (const auto& value : {machine, user}) {
    if (!value) continue;
    for (std::string entry : split_path_entries(platform::expand_user_env(*value))) {
      entry.erase(std::remove(entry.begin(), entry.end(), '"'), entry.end());
      if (!entry.empty()) folders.push_back(core::utf8_to_path(entry));
    }
  }
  return folders;
}

std::optional<core::FilePath> find_for_new_terminal(platform::Registry& registry, std::string_view name) {
  if (const auto folders = new_terminal_path(registry)) return platform::find_executable_in(name, *folders);
  return platform::find_executable_on_path(name);
}

std::optional<std::string> new_terminal_path_value(platform::Registry& registry) {
  const auto folders = new_terminal_path(registry);
  if (!folders) return std::nullopt;
  std::string value;
  for (const core::FilePath& folder : *folders) {
    if (!value.empty()) value += platform::path_list_separator();
    value += core::path_to_utf8(folder);
  }
  return value;
}

}  // namespace orvelle::app
