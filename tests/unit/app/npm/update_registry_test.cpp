// Claude Code's own updates go through npm's configured registry: after an installation from a
// mirror the user's .npmrc names that mirror, unless the user chose a registry, and removing
// Claude Code takes back only the line we wrote.
#include "app/npm/update_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/constants.h"
#include "app/npm/claude_platform_package.h"
#include "kit/fake_tool_kit.h"
#include "kit/memory_registry.h"
#include "kit/temp_dir.h"
#include "platform/file_open.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

using platform::RegistryHive;
using test_kit::ScopedEnv;

constexpr const char* MIRROR = "https://mirrors.cloud.tencent.com/npm/";

class UpdateRegistryTest : public ::testing::Test {
 protected:
  std::optional<std::string> npmrc() const { return platform::read_file(home_.path() / ".npmrc"); }
  void write_npmrc(const std::string& text) const { test_kit::write_file(home_.path() / ".npmrc", text); }
  std::string note() const {
    const auto value = registry_.value(RegistryHive::current_user, REG_OWN_USER_KEY, OUR_NPM_REGISTRY_VALUE);
    return value ? value->text : "(none)";
  }
  std::vector<std::string> logs() {
    std::vector<std::string> lines;
    for (const WorkerMessage& m : queue_.take_all()) {
      if (const auto* log = std::get_if<LogMessage>(&m)) lines.push_back(log->msg);
    }
    return lines;
  }

  test_kit::TempDir home_{"用户"};
  ScopedEnv profile_{"USERPROFILE", home_.path().utf8()};
  ScopedEnv no_env_registry_{"npm_config_registry", std::nullopt};
  ScopedEnv no_env_prefix_{"npm_config_prefix", std::nullopt};
  ScopedEnv appdata_{"APPDATA", (home_.path() / "AppData").utf8()};
  const core::FilePath global_npmrc_ = home_.path() / "AppData" / "npm" / "etc" / "npmrc";
  test_kit::MemoryRegistry registry_;
  UiQueue queue_;
  WorkerReporter reporter_{queue_};
};

TEST_F(UpdateRegistryTest, AMirrorIsWrittenOnlyWhereTheUserChoseNoRegistry) {
  const std::string line = std::string("registry=") + MIRROR;
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nothing: no .npmrc
    std::string used;
    std::optional<std::string> env_registry;
    std::optional<std::string> after;
    bool ours;
    std::optional<std::string> global = std::nullopt;  // npm's global npmrc
  };
  const Case cases[] = {
      {"no .npmrc", std::nullopt, MIRROR, std::nullopt, line + "\n", true},
      {"other settings, CRLF, no registry", std::string("cache=D:\\npm\r\n@corp:registry=https://npm.corp/\r\n"),
       MIRROR, std::nullopt, "cache=D:\\npm\r\n@corp:registry=https://npm.corp/\r\n" + line + "\r\n", true},
      {"a last line without its end", std::string("; mine\nfund=false"), MIRROR, std::nullopt,
       "; mine\nfund=false\n" + line + "\n", true},
      {"the user's own registry", std::string("registry = https://registry.npmmirror.com\n"), MIRROR, std::nullopt,
       "registry = https://registry.npmmirror.com\n", false},
      {"installed from the official registry", std::nullopt, OFFICIAL_NPM_REGISTRY_URL, std::nullopt, std::nullopt,
       false},
      {"npm_config_registry in the user's environment", std::nullopt, MIRROR, "https://r.example/", std::nullopt,
       false},
      {"a registry in npm's global configuration", std::nullopt, MIRROR, std::nullopt, std::nullopt, false,
       "registry=https://registry.npmmirror.com\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::remove(home_.path() / ".npmrc");
    registry_.set_value(RegistryHive::current_user, REG_OWN_USER_KEY, OUR_NPM_REGISTRY_VALUE,
                        test_kit::MemoryRegistry::string_value("", platform::RegistryValueType::sz));
    if (c.before) write_npmrc(*c.before);
    platform::remove(global_npmrc_);
    if (c.global) {
      platform::create_directories(global_npmrc_.parent_path());
      test_kit::write_file(global_npmrc_, *c.global);
    }
    ScopedEnv env_registry("npm_config_registry", c.env_registry);

    keep_registry_for_updates(reporter_, c.used, registry_);
    EXPECT_EQ(npmrc(), c.after);
    EXPECT_EQ(note(), c.ours ? c.used : "");
    const std::vector<std::string> said = logs();
    if (c.ours) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(std::string("Claude Code 的自动更新将使用 ") + MIRROR), std::string::npos) << said[0];
    } else {
      EXPECT_TRUE(said.empty());
    }
  }
}

TEST_F(UpdateRegistryTest, RemovalTakesBackOnlyOurLineAsWeWroteIt) {
  const std::string line = std::string("registry=") + MIRROR;
  struct Case {
    const char* what;
    std::string before;
    std::optional<std::string> after;  // nothing: the file is gone
  };
  const Case cases[] = {
      {"only our line: the file goes", line + "\n", std::nullopt},
      {"other settings stay", "fund=false\r\n" + line + "\r\nprogress=false\r\n", "fund=false\r\nprogress=false\r\n"},
      {"the user changed it since", "registry=https://registry.npmmirror.com\n",
       "registry=https://registry.npmmirror.com\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_npmrc(c.before);
    registry_.set_value(RegistryHive::current_user, REG_OWN_USER_KEY, OUR_NPM_REGISTRY_VALUE,
                        test_kit::MemoryRegistry::string_value(MIRROR, platform::RegistryValueType::sz));
    forget_registry_for_updates(reporter_, registry_);
    EXPECT_EQ(npmrc(), c.after);
    EXPECT_FALSE(registry_.has_key(RegistryHive::current_user, REG_OWN_USER_KEY)) << "the note leaves no trace";
    (void)logs();
  }
  // Without our note a registry line is the user's, whatever it names.
  write_npmrc(line + "\n");
  forget_registry_for_updates(reporter_, registry_);
  EXPECT_EQ(npmrc(), line + "\n");
  EXPECT_TRUE(logs().empty());
}

TEST(NpmrcTest, AValueIsTheLastLineThatSetsExactlyThatKey) {
  const struct {
    const char* text;
    std::optional<std::string> registry;
  } cases[] = {
      {"registry=https://r/", "https://r/"},
      {"  registry = https://r/  ", "https://r/"},
      {"fund=false\r\nregistry=https://a/\r\nregistry=https://b/\r\n", "https://b/"},
      {"", std::nullopt},
      {"; registry=https://r/", std::nullopt},
      {"# registry=https://r/", std::nullopt},
      {"@corp:registry=https://r/", std::nullopt},
      {"//registry.npmjs.org/:_authToken=x", std::nullopt},
      {"registry", std::nullopt},
      {"registryx=1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(npmrc_value(c.text, "registry"), c.registry) << c.text;
}

}  // namespace
}  // namespace orvelle::app
