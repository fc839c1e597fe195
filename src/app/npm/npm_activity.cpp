#include "app/npm/npm_activity.h"

#include <string>

#include "app/npm/npm_global_prefix.h"
#include "core/path_text.h"
#include "platform/environment.h"
#include "platform/file_open.h"
#include "platform/session_user.h"

namespace orvelle::app {
namespace {

core::FilePath npm_cache_folder() {
  if (const std::string from_environment = platform::get_user_env("npm_config_cache"); !from_environment.empty()) {
    return core::utf8_to_path(from_environment);
  }
  if (const std::string profile = platform::get_user_env("USERPROFILE"); !profile.empty()) {
    if (const auto text = platform::read_file(core::utf8_to_path(profile) / ".npmrc")) {
      if (auto cache = npmrc_folder_setting(*text, "cache")) return *std::move(cache);
    }
  }
  return core::utf8_to_path(platform::get_user_env("LOCALAPPDATA")) / "npm-cache";
}

}  // namespace

std::vector<core::FilePath> npm_activity_folders() {
  // Downloads in flight live in the cache's tmp folder until they are whole; the rest of the
  // cache can be large and is not looked at.
  std::vector<core::FilePath> folders = {npm_cache_folder() / "_cacache" / "tmp"};
  for (const core::FilePath& prefix : npm_global_prefixes())
    folders.push_back(prefix / "node_modules" / "@anthropic-ai");
  return folders;
}

FolderActivity::FolderActivity(std::vector<core::FilePath> folders) : folders_(std::move(folders)), last_(look()) {}

bool FolderActivity::changed() {
  std::vector<platform::TreeSize> now = look();
  const bool different = now != last_;
  last_ = std::move(now);
  return different;
}

std::vector<platform::TreeSize> FolderActivity::look() const {
  std::vector<platform::TreeSize> sizes;
  for (const core::FilePath& folder : folders_) sizes.push_back(platform::tree_size(folder, ACTIVITY_ENTRY_LIMIT));
  return sizes;
}

}  // namespace orvelle::app
