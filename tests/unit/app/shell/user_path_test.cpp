// npm's folder on the user's own PATH: stored unexpanded, found in either form, taken off the
// machine PATH where earlier versions left it, and the PATH step's records for a repair.
#include "app/shell/user_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/detect/environment_conflicts.h"
#include "app/engine/worker_message.h"
#include "app/shell/system_path.h"
#include "kit/fake_tool_kit.h"
#include "kit/memory_registry.h"
#include "platform/environment.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;
using platform::RegistryValueType;
using test_kit::MemoryRegistry;
using test_kit::ScopedEnv;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr auto USER = RegistryHive::current_user;
// A registry answer that must not be a failure: its value, or nothing.
std::optional<bool> answer(const platform::RegistryResult<bool>& result) {
  if (!result) return std::nullopt;
  return *result;
}

constexpr const char* NPM = "C:\\Users\\u\\AppData\\Roaming\\npm";

class UserPathTest : public testing::Test {
 protected:
  void store_user(std::string_view text) { registry_.set_string(USER, REG_USER_ENV, "Path", text); }
  void store_machine(std::string_view text) { registry_.set_string(MACHINE, REG_SYSTEM_ENV, "Path", text); }
  std::optional<platform::RegistryValue> user() const { return registry_.value(USER, REG_USER_ENV, "Path"); }
  std::optional<platform::RegistryValue> machine() const { return registry_.value(MACHINE, REG_SYSTEM_ENV, "Path"); }

  std::vector<WorkerMessage> run_step() {
    WorkerReporter reporter(queue_);
    result_ = set_environment_paths(reporter, registry_);
    return queue_.take_all();
  }

  MemoryRegistry registry_;
  UiQueue queue_;
  bool result_ = false;
  ScopedEnv path_{"PATH", std::string("C:\\Windows;C:\\PF\\nodejs")};
  ScopedEnv program_files_{"ProgramFiles", std::string("C:\\PF")};
  ScopedEnv appdata_{"APPDATA", std::string("C:\\Users\\u\\AppData\\Roaming")};
};

TEST_F(UserPathTest, AddsTheUnexpandedFolderAsExpandableTextCreatingTheValue) {
  ASSERT_EQ(answer(add_npm_to_user_path(registry_)), true);
  ASSERT_TRUE(user());
  EXPECT_EQ(user()->text, "%APPDATA%\\npm");
  EXPECT_EQ(user()->type, RegistryValueType::expand_sz);
  EXPECT_EQ(platform::process_path(), std::string("C:\\Windows;C:\\PF\\nodejs;") + NPM);
  EXPECT_EQ(answer(user_path_has_npm(registry_)), true);
}

TEST_F(UserPathTest, EitherFormAlreadyThereCountsAndNothingIsWritten) {
  for (const char* stored : {"C:\\Tools;%appdata%\\NPM", "C:\\USERS\\U\\APPDATA\\ROAMING\\NPM ; C:\\Tools"}) {
    store_user(stored);
    const std::size_t changes = registry_.change_count();
    EXPECT_EQ(answer(add_npm_to_user_path(registry_)), false) << stored;
    EXPECT_EQ(registry_.change_count(), changes) << stored;
  }
}

TEST_F(UserPathTest, RemovalTakesBothFormsAndKeepsTheUsersOwnEntries) {
  store_user(std::string("C:\\Mine;%APPDATA%\\npm;") + NPM + ";D:\\Also mine");
  EXPECT_EQ(answer(remove_npm_from_user_path(registry_)), true);
  EXPECT_EQ(user()->text, "C:\\Mine;D:\\Also mine");
  EXPECT_EQ(answer(remove_npm_from_user_path(registry_)), false);
}

TEST(ProfileNpmEntryTest, RecognisesOnlyNpmsFolderInAProfile) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"C:\\Users\\root\\AppData\\Roaming\\npm", true},
      {"c:\\users\\张三\\appdata\\roaming\\NPM\\", true},
      {"%APPDATA%\\npm", true},
      {"C:\\Program Files\\nodejs", false},
      {"D:\\npm", false},
      {"C:\\Users\\u\\AppData\\Roaming\\npm-cache", false},
      {"\\AppData\\Roaming\\npm", false},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(is_profile_npm_entry(entry), expected) << entry;
}

// An earlier version wrote the elevated account's npm folder to the machine PATH; a repair takes
// it off there and puts npm's folder on the user's PATH, leaving every other entry as it was.
TEST_F(UserPathTest, RepairMovesAnOldMachineEntryToTheUsersPath) {
  store_machine("C:\\Windows;C:\\PF\\nodejs;C:\\Users\\root\\AppData\\Roaming\\npm");
  store_user("C:\\Mine");
  EXPECT_TRUE(path_step_needed(registry_));

  const std::vector<WorkerMessage> records = run_step();
  EXPECT_TRUE(result_);
  EXPECT_EQ(machine()->text, "C:\\Windows;C:\\PF\\nodejs");
  EXPECT_EQ(user()->text, "C:\\Mine;%APPDATA%\\npm");
  const std::vector<WorkerMessage> expected = {
      StepMessage{STEP_PATH, STATUS_RUNNING},
      LogMessage{"已从系统 PATH 移除用户目录: C:\\Users\\root\\AppData\\Roaming\\npm", LEVEL_OK},
      LogMessage{std::string("正在添加到用户 PATH: ") + NPM, LEVEL_INFO},
      LogMessage{std::string("已添加: ") + NPM, LEVEL_OK},
      StepMessage{STEP_PATH, STATUS_OK},
      DetailMessage{STEP_PATH, "完成"},
  };
  EXPECT_EQ(records, expected);
  EXPECT_FALSE(path_step_needed(registry_));
}

TEST_F(UserPathTest, TheMachinePathNeverGetsAProfileFolder) {
  store_machine("C:\\Windows");
  ScopedEnv bare_path("PATH", std::string("C:\\Windows"));
  run_step();
  EXPECT_TRUE(result_);
  EXPECT_EQ(machine()->text, "C:\\Windows;C:\\PF\\nodejs");
  EXPECT_EQ(user()->text, "%APPDATA%\\npm");
}

}  // namespace
}  // namespace orvelle::app
