#include "kit/settings_sandbox.h"

#include <algorithm>

#include "app/settings/config_manager.h"
#include "core/path_text.h"

namespace orvelle::test_kit {

SettingsSandbox::SettingsSandbox() : file_(dir_ / core::utf8_to_path("用户") / ".claude" / "settings.json") {
  app::set_settings_path_for_testing(file_);
}

SettingsSandbox::~SettingsSandbox() { app::set_settings_path_for_testing({}); }

void SettingsSandbox::write(const std::string& bytes) const {
  std::filesystem::create_directories(claude_dir());
  write_file(file_, bytes);
}

std::string SettingsSandbox::read() const { return read_file(file_); }

std::vector<std::string> SettingsSandbox::claude_dir_names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(claude_dir())) {
    names.push_back(core::path_to_utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orvelle::test_kit
