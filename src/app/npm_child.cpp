#include "app/npm_child.h"

#include "core/letter_case.h"
#include "core/path_text.h"
#include "platform/file_system.h"

namespace orvelle::app {

std::vector<std::string> npm_install_args(const std::string& npm, const std::string& package,
                                          const std::string& registry_url) {
  return {npm, "install", "-g", package, "--registry", registry_url};
}

void put_node_directory_first(platform::EnvironmentMap& environment, const std::string& node_dir) {
  auto path = environment.end();
  for (auto it = environment.begin(); it != environment.end(); ++it) {
    if (core::equal_ignoring_letter_case(it->first, "PATH")) {
      path = it;
      break;
    }
  }
  const std::string old = path == environment.end() ? std::string() : path->second;
  if (core::fold_letter_case(old).find(core::fold_letter_case(node_dir)) != std::string::npos) return;
  const std::string value = node_dir + ";" + old;
  if (path == environment.end()) {
    environment["PATH"] = value;
  } else {
    path->second = value;
  }
}

platform::EnvironmentMap npm_child_environment() {
  platform::EnvironmentMap environment = platform::current_environment();
  const core::FilePath node_dir =
      core::utf8_to_path(platform::get_env("ProgramFiles", "C:\\Program Files")) / "nodejs";
  if (platform::is_directory(node_dir)) put_node_directory_first(environment, core::path_to_utf8(node_dir));
  environment["npm_config_arch"] = "x64";
  return environment;
}

core::FilePath npm_working_directory() {
  if (auto profile = platform::find_env("USERPROFILE")) return core::utf8_to_path(*profile);
  if (auto temp = platform::find_env("TEMP")) return core::utf8_to_path(*temp);
  return core::utf8_to_path("C:\\");
}

}  // namespace orvelle::app
