// Points the settings module at a settings.json inside a fresh temporary folder (whose name
// holds Chinese characters, as our users' profile folders often do) for the life of the object.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_path.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"

namespace orvelle::test_kit {

class SettingsSandbox {
 public:
  SettingsSandbox();
  ~SettingsSandbox();
  SettingsSandbox(const SettingsSandbox&) = delete;
  SettingsSandbox& operator=(const SettingsSandbox&) = delete;

  // <temp>/用户/.claude/settings.json; neither folder exists at first.
  const core::FilePath& file() const { return file_; }
  core::FilePath claude_dir() const { return file_.parent_path(); }
  // Claude Code's state file beside the .claude folder: <temp>/用户/.claude.json.
  core::FilePath state_file() const { return file_.parent_path().parent_path() / ".claude.json"; }

  void write(const std::string& bytes) const;
  std::string read() const;
  // The names in the .claude folder, sorted: shows whether temporary files were left behind.
  std::vector<std::string> claude_dir_names() const;

 private:
  TempDir dir_{"settings"};
  core::FilePath file_;
  // Claude Code's domain check is asked on loopback, where nothing listens unless a test
  // serves it: never the real service from a test.
  ScopedEnv preflight_{"ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL", "http://127.0.0.1:9/api/web/domain_info"};
};

}  // namespace orvelle::test_kit
