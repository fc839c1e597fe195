#include "app/shell/user_path.h"

#include <algorithm>

#include "app/constants.h"
#include "app/detect/environment_conflicts.h"
#include "app/shell/system_path.h"
#include "core/letter_case.h"
#include "platform/environment.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;
using platform::RegistryResult;

bool is_npm_entry(std::string_view entry) {
  return core::equal_ignoring_letter_case(entry, PATH_NPM_PLACEHOLDER) ||
         core::equal_ignoring_letter_case(entry, user_npm_folder());
}

// The user's stored Path; "" when the key or the value does not exist yet.
RegistryResult<std::string> stored_user_path(platform::Registry& registry) {
  auto key = registry.open_for_reading(RegistryHive::current_user, REG_USER_ENV);
  if (!key) {
    if (key.error().is_absent()) return std::string();
    return key.error();
  }
  auto value = (*key)->read_value(REG_USER_PATH_VALUE);
  if (!value) {
    if (value.error().is_absent()) return std::string();
    return value.error();
  }
  if (!value->is_string()) return std::string();
  return std::move(value->text);
}

RegistryResult<void> store_user_path(platform::Registry& registry, const std::vector<std::string>& entries) {
  auto key = registry.create_for_writing(RegistryHive::current_user, REG_USER_ENV);
  if (!key) return key.error();
  return (*key)->write_string(REG_USER_PATH_VALUE, join_path_entries(entries), platform::RegistryValueType::expand_sz);
}

// A machine PATH entry that is npm's folder as this program ever wrote it there: in some profile,
// or the session user's or our own account's expanded %APPDATA%\npm (which APPDATA may have
// moved out of any profile).
bool is_npm_entry_on_machine_path(std::string_view entry) {
  return is_profile_npm_entry(entry) || core::equal_ignoring_letter_case(entry, user_npm_folder()) ||
         core::equal_ignoring_letter_case(entry, platform::expand_env(PATH_NPM_PLACEHOLDER));
}

std::string folded_without_trailing_separators(std::string_view entry) {
  std::string folded = core::fold_letter_case(entry);
  while (!folded.empty() && (folded.back() == '\\' || folded.back() == '/')) folded.pop_back();
  return folded;
}

}  // namespace

std::string user_npm_folder() {
  const std::optional<std::string> appdata = platform::find_user_env("APPDATA");
  if (!appdata || appdata->empty()) return PATH_NPM_PLACEHOLDER;
  return *appdata + "\\npm";
}

RegistryResult<bool> user_path_has_npm(platform::Registry& registry) {
  auto stored = stored_user_path(registry);
  if (!stored) return stored.error();
  const std::vector<std::string> entries = split_path_entries(*stored);
  return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) { return is_npm_entry(entry); });
}

RegistryResult<bool> add_npm_to_user_path(platform::Registry& registry) {
  auto stored = stored_user_path(registry);
  if (!stored) return stored.error();
  std::vector<std::string> entries = split_path_entries(*stored);
  if (std::any_of(entries.begin(), entries.end(), [](const std::string& entry) { return is_npm_entry(entry); })) {
    return false;
  }
  entries.emplace_back(PATH_NPM_PLACEHOLDER);
  if (auto written = store_user_path(registry, entries); !written) return written.error();
  platform::set_process_path(platform::process_path() + ";" + user_npm_folder());
  broadcast_env_change();
  return true;
}

RegistryResult<bool> remove_npm_from_user_path(platform::Registry& registry) {
  auto stored = stored_user_path(registry);
  if (!stored) return stored.error();
  std::vector<std::string> entries = split_path_entries(*stored);
  if (std::erase_if(entries, [](const std::string& entry) { return is_npm_entry(entry); }) == 0) return false;
  if (auto written = store_user_path(registry, entries); !written) return written.error();
  platform::set_process_path(process_path_without(user_npm_folder()));
  broadcast_env_change();
  return true;
}

bool is_profile_npm_entry(std::string_view entry) {
  const std::string folded = folded_without_trailing_separators(entry);
  if (folded == core::fold_letter_case(PATH_NPM_PLACEHOLDER)) return true;
  constexpr std::string_view TAIL = "\\appdata\\roaming\\npm";
  return folded.size() > TAIL.size() && folded.ends_with(TAIL);
}

RegistryResult<std::vector<std::string>> profile_entries_on_system_path(platform::Registry& registry) {
  auto stored = get_system_path(registry);
  if (!stored) return stored.error();
  std::vector<std::string> found;
  for (std::string& entry : split_path_entries(*stored)) {
    if (is_npm_entry_on_machine_path(entry)) found.push_back(std::move(entry));
  }
  return found;
}

RegistryResult<std::vector<std::string>> remove_profile_entries_from_system_path(platform::Registry& registry) {
  auto stored = get_system_path(registry);
  if (!stored) return stored.error();
  std::vector<std::string> entries = split_path_entries(*stored);
  std::vector<std::string> dropped;
  std::erase_if(entries, [&](const std::string& entry) {
    if (!is_npm_entry_on_machine_path(entry)) return false;
    dropped.push_back(entry);
    return true;
  });
  if (dropped.empty()) return dropped;
  if (auto written = write_system_path_entries(entries, registry); !written) return written.error();
  for (const std::string& entry : dropped) platform::set_process_path(process_path_without(entry));
  broadcast_env_change();
  return dropped;
}

}  // namespace orvelle::app
