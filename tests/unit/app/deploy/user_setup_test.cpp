// A deployment with nobody signed in: the provider file it passes, the entry that runs each
// user's part at their sign-in, and what `doctor` tells a user about their part.
#include "app/deploy/user_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "app/deploy/deployed_provider.h"
#include "app/deploy/user_setup_registration.h"
#include "app/detect/checks.h"
#include "app/engine/components.h"
#include "app/engine/worker_reporter.h"
#include "app/shell/context_menu.h"
#include "kit/fake_tool_kit.h"
#include "kit/memory_registry.h"
#include "kit/temp_dir.h"
#include "platform/executable_path.h"
#include "platform/file_open.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;
using test_kit::MemoryRegistry;

TEST(DeployedProviderTest, TheFileNamesTheProviderAndRefusesWhatCannotBeUsedWithoutShowingTheKey) {
  const DeployedProvider full = parse_deployed_provider(
      "\xEF\xBB\xBF{\"name\": \"中转\", \"base_url\": \"https://gw.example/api\", \"api_key\": \"sk-secret-1\", "
      "\"default_model\": \"m\", \"opus_model\": \"o\", \"sonnet_model\": \"s\", \"haiku_model\": \"h\", "
      "\"context_window\": 200000}");
  EXPECT_EQ(full, (DeployedProvider{"中转", "https://gw.example/api", "sk-secret-1", "m", "o", "s", "h", 200000}));
  EXPECT_EQ(parse_deployed_provider(deployed_provider_text(full)), full) << "what is kept reads back the same";
  EXPECT_EQ(parse_deployed_provider(R"({"base_url": "https://gw.example", "api_key": "sk-secret-1"})"),
            (DeployedProvider{"", "https://gw.example", "sk-secret-1", "", "", "", "", std::nullopt}));

  const struct {
    const char* text;
    const char* says;
  } refused[] = {
      {"base_url=https://gw.example", "not JSON"},
      {R"(["https://gw.example", "sk-secret-1"])", "not a JSON object"},
      {R"({"api_key": "sk-secret-1"})", "has no base_url"},
      {R"({"base_url": "https://gw.example", "api_key": ""})", "api_key is empty"},
      {R"({"base_url": "https://gw.example", "api_key": "sk-secret-1", "opus_model": 4})", "opus_model is not text"},
      {R"({"base_url": "https://gw.example", "api_key": "sk-secret-1", "context_window": "128k"})",
       "context_window is not a whole number of tokens"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    try {
      parse_deployed_provider(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ProviderFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("sk-secret-1"), std::string::npos) << e.what();
    }
  }
}

TEST(UserSetupRegistrationTest, TheEntryVersionIsTheRegistrationTimeAndGrowsWithIt) {
  using namespace std::chrono;
  const auto at = [](int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
  };
  EXPECT_EQ(active_setup_version(at(2026, 12, 18, 1, 53, 7)), "2026,1218,153,7");
  EXPECT_EQ(active_setup_version(at(2027, 1, 2, 23, 5, 59) + milliseconds{999}), "2027,102,2305,59");
}

class DeferredSetupTest : public testing::Test {
 protected:
  DeferredSetupTest() { defer_per_user_work(true); }
  ~DeferredSetupTest() override { defer_per_user_work(false); }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (const auto& message : queue_.take_all()) {
      if (const auto* log = std::get_if<LogMessage>(&message)) lines.push_back(log->msg);
    }
    return lines;
  }

  test_kit::TempDir program_files_{"pf"};
  test_kit::ScopedEnv program_files_env_{"ProgramFiles", program_files_.path().utf8()};
  MemoryRegistry registry_;
  UiQueue queue_;
  WorkerReporter reporter_{queue_};
};

TEST_F(DeferredSetupTest, ClaudeCodeIsRegisteredForEachSignInFromACopyOnlyAdministratorsChange) {
  Components rows = system_components();
  EXPECT_TRUE(component_row(rows, STEP_CLAUDE).missing()) << "a repair registers what is not registered";
  ASSERT_TRUE(register_user_setup(reporter_, registry_));

  const core::FilePath program = program_files_.path() / "Claude Code Orvelle" / "orvelle.exe";
  EXPECT_EQ(platform::read_file(program), platform::read_file(platform::executable_path()));
  const auto stub = registry_.value(RegistryHive::local_machine, ACTIVE_SETUP_KEY, "StubPath");
  ASSERT_TRUE(stub);
  EXPECT_EQ(stub->text, "\"" + program.utf8() + "\" user-setup");
  EXPECT_TRUE(registered_user_setup_version(registry_).has_value());
  EXPECT_EQ(registry_.value(RegistryHive::local_machine, ACTIVE_SETUP_KEY, "")->text, "Claude Code Orvelle");
  EXPECT_FALSE(registry_.has_key(RegistryHive::current_user, USER_SETUP_STATE_KEY)) << "nobody's part is done now";

  store_deployed_provider({"中转", "https://gw.example", "sk-1", "", "", "", "", std::nullopt});
  EXPECT_EQ(kept_deployed_provider(program.parent_path())->base_url, "https://gw.example");

  ASSERT_TRUE(remove_user_setup(reporter_, registry_));
  EXPECT_FALSE(registry_.has_key(RegistryHive::local_machine, ACTIVE_SETUP_KEY));
  EXPECT_FALSE(platform::exists(program.parent_path()));
}

TEST_F(DeferredSetupTest, NpmsFolderIsLeftForEachUsersOwnPath) {
  for (const std::string& entry : check_path_entries(registry_)) {
    EXPECT_EQ(entry.find("npm"), std::string::npos) << entry;
  }
  const Components rows = user_setup_components(program_files_.path());
  std::vector<std::string> names;
  for (const Component& row : rows) names.emplace_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"path", "claude", "menu"})) << "no provider kept: no model row";
}

TEST_F(DeferredSetupTest, TheMenuEntriesAreWrittenForTheMachineAndTheClassicSwitchIsLeftToEachUser) {
  ASSERT_TRUE(write_context_menu(reporter_, registry_)) << "no Explorer to restart, nobody's switch to set";
  EXPECT_TRUE(check_context_menu(registry_));
  EXPECT_FALSE(registry_.has_key(RegistryHive::current_user, REG_CLASSIC_CLSID));
  EXPECT_TRUE(platform::is_directory(program_files_.path() / "Claude Code Orvelle"))
      << "the icon's place is beside the program every user can read, not in nobody's profile";
  const std::vector<std::string> lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "经典右键菜单将在每位用户登录时启用。"), lines.end());
}

TEST(UserSetupStateTest, DoctorSaysWhetherThisUsersPartRanForTheRegisteredEntry) {
  const struct {
    const char* recorded;  // nullptr: no record
    bool done;
    const char* detail;
  } cases[] = {
      {nullptr, false, "尚未运行"},
      {"2026,1218,153,7 ok", true, "已完成"},
      {"2026,1218,153,7 failed", false, "上次运行失败"},
      {"2026,1201,900,0 ok", false, "尚未运行"},  // done for an earlier deployment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded ? c.recorded : "no record");
    MemoryRegistry registry;
    EXPECT_FALSE(user_setup_state(registry).has_value()) << "no deployment: nothing to tell";
    registry.set_string(RegistryHive::local_machine, ACTIVE_SETUP_KEY, "Version", "2026,1218,153,7");
    if (c.recorded) registry.set_string(RegistryHive::current_user, USER_SETUP_STATE_KEY, "UserSetup", c.recorded);
    const auto state = user_setup_state(registry);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->done, c.done);
    EXPECT_EQ(state->detail, c.detail);
  }
  MemoryRegistry registry;
  registry.set_string(RegistryHive::local_machine, ACTIVE_SETUP_KEY, "Version", "2026,1218,153,7");
  ASSERT_TRUE(record_user_setup(true, registry));
  EXPECT_TRUE(user_setup_state(registry)->done) << "what a run records, doctor reads";
}

}  // namespace
}  // namespace orvelle::app
