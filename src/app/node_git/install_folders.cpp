#include "app/node_git/install_folders.h"

#include "core/letter_case.h"
#include "platform/file_system.h"
#include "platform/system_folders.h"

namespace orvelle::app {
namespace {

core::FilePath registered_or(platform::Registry& registry, const char* key, const char* default_name) {
  if (auto opened = registry.open_for_reading(platform::RegistryHive::local_machine, key)) {
    if (auto value = (*opened)->read_value(REG_INSTALL_PATH_VALUE); value && value->is_string()) {
      const core::FilePath folder(value->text);
      if (folder.is_absolute() && platform::is_directory(folder)) return folder;
    }
  }
  return platform::program_files_directory() / default_name;
}

}  // namespace

core::FilePath node_folder(platform::Registry& registry) {
  return registered_or(registry, REG_NODE_INSTALL_KEY, "nodejs");
}
core::FilePath git_folder(platform::Registry& registry) { return registered_or(registry, REG_GIT_INSTALL_KEY, "Git"); }

core::FilePath node_program(platform::Registry& registry) { return node_folder(registry) / "node.exe"; }
core::FilePath npm_script(platform::Registry& registry) { return node_folder(registry) / "npm.cmd"; }
core::FilePath git_program(platform::Registry& registry) { return git_folder(registry) / "cmd" / "git.exe"; }

bool path_is_inside(const core::FilePath& path, const core::FilePath& folder) {
  std::string inner = core::fold_letter_case(path.utf8());
  for (const char* climb : {"\\..\\", "/../", "\\../", "/..\\"}) {
    if (inner.find(climb) != std::string::npos) return false;
  }
  if (inner.ends_with("\\..") || inner.ends_with("/..")) return false;
  std::string outer = core::fold_letter_case(folder.utf8());
  while (!outer.empty() && (outer.back() == '\\' || outer.back() == '/')) outer.pop_back();
  if (outer.empty() || inner.size() <= outer.size() || inner.compare(0, outer.size(), outer) != 0) return false;
  const char next = inner[outer.size()];
  return next == '\\' || next == '/';
}

}  // namespace orvelle::app
