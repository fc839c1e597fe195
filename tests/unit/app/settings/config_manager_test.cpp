#include "app/settings/config_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/detect/model_config_check.h"
#include "app/settings/context_window.h"
#include "core/path_text.h"
#include "kit/log_capture.h"
#include "kit/settings_sandbox.h"
#include "platform/environment.h"

namespace orvelle::app {
namespace {

using test_kit::SettingsSandbox;

TEST(ConfigManagerTest, FirstSaveCreatesTheFolderAndWritesMembersInTableOrder) {
  SettingsSandbox sandbox;
  save_model_config("https://api.example.com/v1///", "sk-1", "sonnet-x", "opus-x", "haiku-x", "自定义", "model-x");
  EXPECT_EQ(sandbox.read(),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://api.example.com\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-1\",\n"
            "    \"ANTHROPIC_MODEL\": \"model-x\",\n"
            "    \"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"sonnet-x\",\n"
            "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"opus-x\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"haiku-x\",\n"
            "    \"PROVIDER_NAME\": \"自定义\",\n"
            "    \"CLAUDE_CODE_MAX_CONTEXT_TOKENS\": \"128000\",\n"
            "    \"ANTHROPIC_API_KEY\": \"\"\n"
            "  },\n"
            "  \"hasCompletedOnboarding\": true\n"
            "}");
  EXPECT_EQ(check_model_config(), (CheckResult{true, "自定义"}));
  EXPECT_EQ(sandbox.claude_dir_names(), std::vector<std::string>{"settings.json"});
  // Claude Code's first-run screens are decided from its state file, which a fresh PC lacks.
  EXPECT_EQ(test_kit::read_file(sandbox.state_file()), "{\n  \"hasCompletedOnboarding\": true\n}");
}

TEST(ConfigManagerTest, SaveKeepsForeignMembersInPlaceAndEmptyModelsKeepOldValues) {
  SettingsSandbox sandbox;
  sandbox.write(R"({"model": "opus", "env": {"FOO": "1", "ANTHROPIC_AUTH_TOKEN": "old",)"
                R"( "ANTHROPIC_MODEL": "m0", "ANTHROPIC_DEFAULT_HAIKU_MODEL": "h0"},)"
                R"j( "permissions": {"allow": [], "deny": ["Bash(rm:*)"]},)j"
                R"( "hasCompletedOnboarding": false, "n": 1.50, "big": 12345678901234567890, "x": null})");
  save_model_config("https://h/a", "new", "", "", "", "", "");
  EXPECT_EQ(sandbox.read(),
            "{\n"
            "  \"model\": \"opus\",\n"
            "  \"env\": {\n"
            "    \"FOO\": \"1\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"new\",\n"
            "    \"ANTHROPIC_MODEL\": \"m0\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"h0\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://h/a\",\n"
            "    \"CLAUDE_CODE_MAX_CONTEXT_TOKENS\": \"128000\",\n"
            "    \"ANTHROPIC_API_KEY\": \"\"\n"
            "  },\n"
            "  \"permissions\": {\n"
            "    \"allow\": [],\n"
            "    \"deny\": [\n"
            "      \"Bash(rm:*)\"\n"
            "    ]\n"
            "  },\n"
            "  \"hasCompletedOnboarding\": true,\n"
            "  \"n\": 1.5,\n"
            "  \"big\": 12345678901234567890,\n"
            "  \"x\": null\n"
            "}");
  EXPECT_EQ(check_model_config(), (CheckResult{true, "已配置"}));
}

struct ClearCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::string after;
};

class ConfigManagerClearTest : public testing::TestWithParam<ClearCase> {};

TEST_P(ConfigManagerClearTest, RemovesExactlyTheProviderMembers) {
  SettingsSandbox sandbox;
  if (GetParam().before) sandbox.write(*GetParam().before);
  clear_model_config();
  EXPECT_EQ(sandbox.read(), GetParam().after);
  EXPECT_EQ(check_model_config(), (CheckResult{false, "未配置"}));
}

const std::string SIX_MEMBERS = R"("ANTHROPIC_BASE_URL": "u", "ANTHROPIC_AUTH_TOKEN": "k", "ANTHROPIC_MODEL": "m",)"
                                R"( "ANTHROPIC_DEFAULT_SONNET_MODEL": "s", "ANTHROPIC_DEFAULT_OPUS_MODEL": "o",)"
                                R"( "ANTHROPIC_DEFAULT_HAIKU_MODEL": "h")";

INSTANTIATE_TEST_SUITE_P(Cases, ConfigManagerClearTest,
                         testing::Values(ClearCase{"NoFile", std::nullopt, "{}"},
                                         ClearCase{"ProviderNameStays",
                                                   R"({"env": {)" + SIX_MEMBERS +
                                                       R"(, "PROVIDER_NAME": "名"}, "hasCompletedOnboarding": true})",
                                                   "{\n  \"env\": {\n    \"PROVIDER_NAME\": \"名\"\n  }\n}"},
                                         ClearCase{"EmptiedEnvGoes",
                                                   R"({"a": 1, "env": {)" + SIX_MEMBERS +
                                                       R"(}, "hasCompletedOnboarding": true, "b": []})",
                                                   "{\n  \"a\": 1,\n  \"b\": []\n}"},
                                         ClearCase{"NothingToRemoveStillWrites", R"({"env":{"FOO":"1"}})",
                                                   "{\n  \"env\": {\n    \"FOO\": \"1\"\n  }\n}"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TokenCase {
  const char* name;
  std::string settings;
  bool configured;
};

class ConfigManagerTokenTest : public testing::TestWithParam<TokenCase> {};

TEST_P(ConfigManagerTokenTest, ConfiguredOnlyWithANonBlankTextToken) {
  SettingsSandbox sandbox;
  sandbox.write(GetParam().settings);
  EXPECT_EQ(is_configured(), GetParam().configured);
  EXPECT_EQ(check_model_config().installed, GetParam().configured);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigManagerTokenTest,
    testing::Values(TokenCase{"Token", R"({"env": {"ANTHROPIC_AUTH_TOKEN": " k "}})", true},
                    TokenCase{"BlanksAndIdeographicSpace",
                              "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \" \\t\xE3\x80\x80\"}}", false},
                    TokenCase{"NoEnv", R"({"ANTHROPIC_AUTH_TOKEN": "k"})", false},
                    TokenCase{"TokenNotText", R"({"env": {"ANTHROPIC_AUTH_TOKEN": 5}})", false},
                    TokenCase{"EmptyProviderNameReadsAsConfigured",
                              R"({"env": {"ANTHROPIC_AUTH_TOKEN": "k", "PROVIDER_NAME": ""}})", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that cannot be written back without losing something of the user's: reading gives an
// empty object, and nothing that changes the file touches them.
struct UnusableCase {
  const char* name;
  std::string bytes;
};

class ConfigManagerUnusableFileTest : public testing::TestWithParam<UnusableCase> {};

TEST_P(ConfigManagerUnusableFileTest, ReadsEmptyAndIsNeverOverwritten) {
  SettingsSandbox sandbox;
  sandbox.write(GetParam().bytes);

  EXPECT_EQ(read_settings(), nlohmann::ordered_json::object());
  EXPECT_EQ(get_model_config(), nlohmann::ordered_json::object());
  EXPECT_EQ(check_model_config(), (CheckResult{false, "未配置"}));

  const auto expect_refused = [](auto&& change) {
    try {
      change();
      ADD_FAILURE() << "the change went through";
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find("unreadable"), std::string::npos) << e.what();
    }
  };
  expect_refused([] { save_model_config("https://x", "k", "s", "o", "h", "p", "m"); });
  expect_refused([] { clear_model_config(); });
  expect_refused([] { write_settings(nlohmann::ordered_json::object()); });
  const std::optional<std::string> applied =
      apply_remote_settings(nlohmann::ordered_json::parse(R"({"env": {"A": "1"}})"));
  ASSERT_TRUE(applied.has_value());
  EXPECT_NE(applied->find("unreadable"), std::string::npos) << *applied;

  EXPECT_EQ(sandbox.read(), GetParam().bytes);
  EXPECT_EQ(sandbox.claude_dir_names(), std::vector<std::string>{"settings.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigManagerUnusableFileTest,
    testing::Values(
        // "自定义" in the legacy Chinese code page (GBK), as an old editor would save it.
        UnusableCase{"Gbk",
                     "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"k\", \"PROVIDER_NAME\": \"\xD7\xD4\xB6\xA8\xD2\xE5\"}}"},
        UnusableCase{"TopLevelList", R"([{"env": {"ANTHROPIC_AUTH_TOKEN": "k"}}])"},
        UnusableCase{"EnvIsText", R"({"env": "ANTHROPIC_AUTH_TOKEN=k", "model": "opus"})"},
        UnusableCase{"EnvIsNull", R"({"env": null})"},
        UnusableCase{"NotJson", "{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"k\",}}"},
        UnusableCase{"ByteOrderMarkTwice", "\xEF\xBB\xBF\xEF\xBB\xBF{\"env\": {\"ANTHROPIC_AUTH_TOKEN\": \"k\"}}"},
        UnusableCase{"IntegerBeyond64Bits", R"({"cleanupPeriodDays": 123456789012345678901234567890})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigManagerTest, SomethingOtherThanAFileAtThePathReadsEmptyAndFailsToWrite) {
  SettingsSandbox sandbox;
  std::filesystem::create_directories(sandbox.file());
  EXPECT_EQ(read_settings(), nlohmann::ordered_json::object());
  EXPECT_FALSE(is_configured());
  EXPECT_THROW(save_model_config("https://u", "k", "", "", ""), SettingsError);
  EXPECT_TRUE(std::filesystem::is_directory(sandbox.file()));
}

TEST(ConfigManagerTest, RemoteDefaultsOnlyFillGaps) {
  SettingsSandbox sandbox;
  sandbox.write(R"({"env": {"A": "mine"}, "cleanupPeriodDays": 7, "permissions": {"deny": ["x"]}})");
  const auto defaults = nlohmann::ordered_json::parse(
      R"({"env": {"B": "2", "A": "theirs"}, "cleanupPeriodDays": 30,)"
      R"( "permissions": {"deny": ["x", "y", "y"], "allow": ["Read", "读"]}, "other": 1})");
  EXPECT_EQ(apply_remote_settings(defaults), std::nullopt);
  EXPECT_EQ(sandbox.read(),
            "{\n"
            "  \"env\": {\n"
            "    \"A\": \"mine\",\n"
            "    \"B\": \"2\"\n"
            "  },\n"
            "  \"cleanupPeriodDays\": 7,\n"
            "  \"permissions\": {\n"
            "    \"deny\": [\n"
            "      \"x\",\n"
            "      \"y\"\n"
            "    ],\n"
            "    \"allow\": [\n"
            "      \"Read\",\n"
            "      \"读\"\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST(ConfigManagerTest, RemoteDefaultsIntoNoFileAndEmptyDefaults) {
  SettingsSandbox sandbox;
  EXPECT_EQ(apply_remote_settings(nlohmann::ordered_json::object()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(sandbox.claude_dir()));

  EXPECT_EQ(apply_remote_settings(
                nlohmann::ordered_json::parse(R"({"env": {}, "cleanupPeriodDays": 30, "permissions": {}})")),
            std::nullopt);
  EXPECT_EQ(sandbox.read(), "{\n  \"cleanupPeriodDays\": 30\n}");

  // An empty text is no section either, as empty containers are not.
  EXPECT_EQ(apply_remote_settings(nlohmann::ordered_json::parse(R"({"env": "", "permissions": ""})")), std::nullopt);
  EXPECT_EQ(sandbox.read(), "{\n  \"cleanupPeriodDays\": 30\n}");
}

TEST(ConfigManagerTest, RemoteDefaultsOfTheWrongShapeLeaveTheFileAlone) {
  SettingsSandbox sandbox;
  const std::string before = R"({"permissions": {"allow": "Read"}})";
  sandbox.write(before);
  for (const char* defaults : {R"({"permissions": {"allow": ["Read"]}})",  // the file's list is text
                               R"({"env": ["A"]})", R"({"permissions": {"deny": "x"}})"}) {
    EXPECT_TRUE(apply_remote_settings(nlohmann::ordered_json::parse(defaults)).has_value()) << defaults;
    EXPECT_EQ(sandbox.read(), before) << defaults;
  }
}

TEST(ConfigManagerTest, LocationFollowsUserProfile) {
  const std::optional<std::string> saved = platform::find_env("USERPROFILE");
  test_kit::TempDir profile("张三");
  platform::set_env("USERPROFILE", core::path_to_utf8(profile.path()));
  const std::filesystem::path found = claude_settings_path();
  if (saved) {
    platform::set_env("USERPROFILE", *saved);
  } else {
    platform::unset_env("USERPROFILE");
  }
  EXPECT_EQ(found, profile / ".claude" / "settings.json");
}

TEST(ConfigManagerTest, StateFileFollowsUserProfile) {
  const std::optional<std::string> saved = platform::find_env("USERPROFILE");
  test_kit::TempDir profile("张三");
  platform::set_env("USERPROFILE", core::path_to_utf8(profile.path()));
  const std::filesystem::path found = claude_state_path();
  if (saved) {
    platform::set_env("USERPROFILE", *saved);
  } else {
    platform::unset_env("USERPROFILE");
  }
  EXPECT_EQ(found, profile / ".claude.json");
}

// Claude Code's state file holds the user's projects and accounts: the save sets one member
// and carries every other one over in its place.
TEST(ConfigManagerStateFileTest, SaveSetsTheOnboardingFlagAndKeepsEveryOtherMember) {
  SettingsSandbox sandbox;
  std::filesystem::create_directories(sandbox.state_file().parent_path());
  test_kit::write_file(
      sandbox.state_file(),
      R"({"numStartups": 3, "hasCompletedOnboarding": false, "projects": {"C:\\代码\\app":)"
      R"( {"allowedTools": [], "hasTrustDialogAccepted": true, "lastCost": 0.25}},)"
      R"( "oauthAccount": {"emailAddress": "a@b.example"}, "userID": "9f", "big": 12345678901234567890})");
  save_model_config("https://h", "k", "", "", "");
  EXPECT_EQ(test_kit::read_file(sandbox.state_file()),
            "{\n"
            "  \"numStartups\": 3,\n"
            "  \"hasCompletedOnboarding\": true,\n"
            "  \"projects\": {\n"
            "    \"C:\\\\代码\\\\app\": {\n"
            "      \"allowedTools\": [],\n"
            "      \"hasTrustDialogAccepted\": true,\n"
            "      \"lastCost\": 0.25\n"
            "    }\n"
            "  },\n"
            "  \"oauthAccount\": {\n"
            "    \"emailAddress\": \"a@b.example\"\n"
            "  },\n"
            "  \"userID\": \"9f\",\n"
            "  \"big\": 12345678901234567890\n"
            "}");
}

TEST(ConfigManagerStateFileTest, AFlagAlreadySetLeavesTheFileAsItIs) {
  SettingsSandbox sandbox;
  const std::string compact = R"({"hasCompletedOnboarding":true,"numStartups":7})";
  std::filesystem::create_directories(sandbox.state_file().parent_path());
  test_kit::write_file(sandbox.state_file(), compact);
  save_model_config("https://h", "k", "", "", "");
  EXPECT_EQ(test_kit::read_file(sandbox.state_file()), compact);
}

class ConfigManagerUnusableStateFileTest : public testing::TestWithParam<UnusableCase> {};

// Neither file is written: the provider is not half-saved while the user is told to mend the
// state file.
TEST_P(ConfigManagerUnusableStateFileTest, StopsTheSaveAndIsLeftUntouched) {
  SettingsSandbox sandbox;
  const std::string settings = R"({"env": {"ANTHROPIC_AUTH_TOKEN": "old"}})";
  sandbox.write(settings);
  test_kit::write_file(sandbox.state_file(), GetParam().bytes);
  try {
    save_model_config("https://x", "k", "s", "o", "h", "p", "m");
    ADD_FAILURE() << "the save went through";
  } catch (const SettingsError& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find(".claude.json"), std::string::npos) << why;
    EXPECT_NE(why.find("unreadable"), std::string::npos) << why;
  }
  EXPECT_EQ(test_kit::read_file(sandbox.state_file()), GetParam().bytes);
  EXPECT_EQ(sandbox.read(), settings);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigManagerUnusableStateFileTest,
                         testing::Values(UnusableCase{"NotJson", R"({"projects": {},})"},
                                         UnusableCase{"TopLevelList", R"([{"hasCompletedOnboarding": true}])"},
                                         UnusableCase{"Gbk", "{\"name\": \"\xD7\xD4\xB6\xA8\xD2\xE5\"}"},
                                         UnusableCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// PowerShell 5.1 and older Notepad start UTF-8 files with a byte-order mark; Claude Code reads
// them, and so do we. The mark stays, and nothing but the changed members differs.
TEST(ConfigManagerByteOrderMarkTest, FilesWithTheMarkAreReadAndKeepIt) {
  SettingsSandbox sandbox;
  const std::string bom = "\xEF\xBB\xBF";
  sandbox.write(bom +
                "{\n  \"model\": \"opus\",\n  \"env\": {\n    \"ANTHROPIC_AUTH_TOKEN\": \"k\",\n"
                "    \"PROVIDER_NAME\": \"甲\"\n  }\n}");
  test_kit::write_file(sandbox.state_file(), bom + "{\n  \"userID\": \"9f\"\n}");
  EXPECT_EQ(check_model_config(), (CheckResult{true, "甲"}));

  save_model_config("https://h", "k2", "", "", "");
  EXPECT_EQ(sandbox.read(), bom +
                                "{\n"
                                "  \"model\": \"opus\",\n"
                                "  \"env\": {\n"
                                "    \"ANTHROPIC_AUTH_TOKEN\": \"k2\",\n"
                                "    \"PROVIDER_NAME\": \"甲\",\n"
                                "    \"ANTHROPIC_BASE_URL\": \"https://h\",\n"
                                "    \"ANTHROPIC_API_KEY\": \"\"\n"
                                "  },\n"
                                "  \"hasCompletedOnboarding\": true\n"
                                "}");
  EXPECT_EQ(test_kit::read_file(sandbox.state_file()),
            bom + "{\n  \"userID\": \"9f\",\n  \"hasCompletedOnboarding\": true\n}");

  clear_model_config();
  EXPECT_EQ(sandbox.read(), bom + "{\n  \"model\": \"opus\",\n  \"env\": {\n    \"PROVIDER_NAME\": \"甲\"\n  }\n}");
}

// Claude Code asks whether to use a key it finds in the Windows environment, and warns of an
// authentication conflict when both ways of sending a key are set: an empty key in `env` wins
// over the environment's and means none.
TEST(ConfigManagerTest, SaveEmptiesALeftoverApiKeyInPlaceSaysSoAndRemovalTakesTheEmptyOneAway) {
  SettingsSandbox sandbox;
  test_kit::LogCapture log;
  sandbox.write(R"({"env": {"ANTHROPIC_API_KEY": "sk-old", "FOO": "1"}})");
  save_model_config("https://h", "k", "", "", "");
  EXPECT_EQ(sandbox.read(),
            "{\n  \"env\": {\n    \"ANTHROPIC_API_KEY\": \"\",\n    \"FOO\": \"1\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://h\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"k\"\n  },\n  \"hasCompletedOnboarding\": true\n}");
  EXPECT_EQ(
      log.messages(LogLevel::Info),
      std::vector<std::string>{
          "已清空 env 中遗留的 ANTHROPIC_API_KEY（与 ANTHROPIC_AUTH_TOKEN 同时设置时 Claude Code 会提示认证冲突）"});

  save_model_config("https://h", "k", "", "", "");
  EXPECT_EQ(log.messages(LogLevel::Info).size(), 1u) << "already empty, nothing said";

  clear_model_config();
  EXPECT_EQ(sandbox.read(), "{\n  \"env\": {\n    \"FOO\": \"1\"\n  }\n}");

  sandbox.write(R"({"env": {"ANTHROPIC_API_KEY": "sk-users-own"}})");
  clear_model_config();
  EXPECT_EQ(sandbox.read(), "{\n  \"env\": {\n    \"ANTHROPIC_API_KEY\": \"sk-users-own\"\n  }\n}")
      << "a key with a value is the user's, never a save's";
}

// Claude Code knows the windows of its own models only; for any other it assumes a million
// tokens and compacts far too late.
TEST(ConfigManagerTest, TheContextWindowIsWrittenForModelsClaudeCodeDoesNotKnow) {
  const struct {
    const char* what;
    const char* model;
    const char* opus;
    std::optional<std::uint64_t> given;
    const char* before;  // the file's env before the save
    std::optional<std::string> written;
  } cases[] = {
      {"a domestic model, no window given", "glm-4.6", "", std::nullopt, "{}", "128000"},
      {"the preset's window", "glm-4.6", "", 200000, "{}", "200000"},
      {"a window given for Claude's own models", "claude-sonnet-4-5", "", 64000, "{}", "64000"},
      {"Claude's own models through a relay", "claude-sonnet-4-5", "Claude-Opus-4-1", std::nullopt, "{}", std::nullopt},
      {"no model named: Claude Code's own default", "", "", std::nullopt, "{}", std::nullopt},
      {"one unknown model among known ones", "claude-sonnet-4-5", "kimi-k2", std::nullopt, "{}", "128000"},
      {"an unknown model kept from before", "", "", std::nullopt, R"({"ANTHROPIC_MODEL": "deepseek-chat"})", "128000"},
      {"a user's own window stays when nothing is written", "", "", std::nullopt,
       R"({"CLAUDE_CODE_MAX_CONTEXT_TOKENS": "90000"})", "90000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsSandbox sandbox;
    sandbox.write(std::string(R"({"env": )") + c.before + "}");
    save_model_config("https://h", "k", "", c.opus, "", "", c.model, c.given);
    const auto env = get_model_config();
    const auto window = env.find("CLAUDE_CODE_MAX_CONTEXT_TOKENS");
    if (c.written) {
      ASSERT_NE(window, env.end());
      EXPECT_EQ(*window, *c.written) << "a text, as every env member";
    } else {
      EXPECT_EQ(window, env.end());
    }
  }
  SettingsSandbox sandbox;
  save_model_config("https://h", "k", "", "", "", "", "glm-4.6");
  clear_model_config();
  EXPECT_FALSE(get_model_config().contains("CLAUDE_CODE_MAX_CONTEXT_TOKENS")) << "removal takes it with the provider";
}

TEST(ContextWindowTest, AWindowAsTypedIsAWholeNumberOfTokensInRange) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> read;
  } cases[] = {{"128000", 128000},
               {" 200000 ", 200000},
               {"1000", 1000},
               {"100000000", 100000000},
               {"999", std::nullopt},
               {"100000001", std::nullopt},
               {"128k", std::nullopt},
               {"1.5e5", std::nullopt},
               {"-128000", std::nullopt},
               {"", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_context_window(c.text), c.read) << c.text;
}

TEST(ConfigManagerTest, AnAddressWithoutSchemeIsRefusedBeforeAnythingIsWritten) {
  SettingsSandbox sandbox;
  try {
    save_model_config("api.example.com/v1", "k", "", "", "");
    ADD_FAILURE() << "the save went through";
  } catch (const SettingsError& e) {
    EXPECT_STREQ(e.what(), "Base URL 必须以 http:// 或 https:// 开头，例如：https://api.example.com");
  }
  EXPECT_FALSE(std::filesystem::exists(sandbox.claude_dir()));
  EXPECT_FALSE(std::filesystem::exists(sandbox.state_file()));
}

}  // namespace
}  // namespace orvelle::app
