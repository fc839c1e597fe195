// Programs that anyone who can write to a PATH folder could have put there: recording copies of
// npm, claude, node, git and wmic (and a claude.cmd) in a folder on this process's PATH and in
// the machine's and the user's stored Path. Detection, doctor and the removals start none of
// them: every program they run is named by its path in an install folder or the system folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/detect/checks.h"
#include "app/detect/doctor.h"
#include "app/detect/environment_conflicts.h"
#include "app/engine/removal_steps.h"
#include "app/engine/worker_message.h"
#include "app/shell/system_path.h"
#include "kit/fake_tool_kit.h"
#include "kit/forwarding_script.h"
#include "kit/memory_registry.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RegistryHive;
using test_kit::FakeTools;
using test_kit::ScopedEnv;
using test_kit::TempDir;

constexpr const char* PLANTED[] = {"npm", "claude", "node", "git", "wmic", "msiexec", "cmd", "powershell"};

class PlantedProgramsTest : public testing::Test {
 protected:
  PlantedProgramsTest() {
    fs::create_directories(root_ / "system");
    fs::create_directories(root_ / "appdata" / "npm");
    for (FakeTools* tools : {&user_folder_, &machine_folder_}) {
      fs::create_directories(tools->dir());
      for (const char* name : PLANTED) tools->install(name, {.stdout_text = "v99.0.0\n"});
      test_kit::write_forwarding_script(tools->dir() / "claude.cmd", "claude");
    }
    registry_.set_string(RegistryHive::local_machine, REG_SYSTEM_ENV, "Path", machine_folder_.dir().utf8());
    registry_.set_string(RegistryHive::current_user, REG_USER_ENV, "Path", user_folder_.dir().utf8());
    set_probe_time_limit_for_testing(3000ms);
  }
  ~PlantedProgramsTest() override { set_probe_time_limit_for_testing(PROBE_TIME_LIMIT); }

  void expect_nothing_started() {
    for (FakeTools* tools : {&user_folder_, &machine_folder_}) {
      for (const char* name : PLANTED) EXPECT_TRUE(tools->calls(name).empty()) << name << " in " << tools->dir().utf8();
    }
  }

  TempDir root_{"planted"};
  FakeTools user_folder_{root_ / "weak user"};
  FakeTools machine_folder_{root_ / "weak machine"};
  test_kit::MemoryRegistry registry_;
  ScopedEnv path_{"PATH",
                  (root_ / "weak user").utf8() + platform::path_list_separator() + (root_ / "weak machine").utf8()};
  ScopedEnv program_files_{"ProgramFiles", (root_ / "pf").utf8()};
  ScopedEnv appdata_{"APPDATA", (root_ / "appdata").utf8()};
  ScopedEnv local_appdata_{"LOCALAPPDATA", (root_ / "local").utf8()};
  ScopedEnv profile_{"USERPROFILE", (root_ / "home").utf8()};
  ScopedEnv system_{"ORVELLE_TEST_SYSTEM_DIRECTORY", (root_ / "system").utf8()};
  // npm's prefix, as a user's .npmrc or variable can set it, is a planted folder too.
  ScopedEnv prefix_{"npm_config_prefix", (root_ / "weak user").utf8()};
};

TEST_F(PlantedProgramsTest, DetectionStartsNone) {
  EXPECT_FALSE(check_node().installed);
  EXPECT_FALSE(check_claude_code().installed);
  EXPECT_EQ(get_npm_path(), std::nullopt);
  expect_nothing_started();
}

TEST_F(PlantedProgramsTest, DoctorReportsThemWithoutStartingThem) {
  const std::vector<DoctorRow> rows =
      run_doctor(registry_, {.program_time_limit = 3000ms, .connection_time_limit = 1s});
  ASSERT_GE(rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(rows[i].passed) << rows[i].label;
    EXPECT_NE(rows[i].detail.find("weak"), std::string::npos) << rows[i].detail;
  }
  expect_nothing_started();
}

TEST_F(PlantedProgramsTest, RemovalsStartNone) {
  UiQueue queue;
  WorkerReporter r(queue);
  uninstall_claude_code(r);
  uninstall_node(r, registry_, {.wait = 1ms, .attempts = 0});
  uninstall_git(r, registry_);
  expect_nothing_started();
}

}  // namespace
}  // namespace orvelle::app
