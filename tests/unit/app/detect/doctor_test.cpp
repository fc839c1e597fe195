// `orvelle doctor` and the environment conflicts it shares with the completion page, against
// fake tools on a PATH that only the (in-memory) registry names, a sandboxed settings file and
// a loopback provider.
#include "app/detect/doctor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/detect/environment_conflicts.h"
#include "app/detect/new_terminal_path.h"
#include "app/settings/config_manager.h"
#include "app/settings/webfetch_preflight.h"
#include "app/shell/system_path.h"
#include "console/console_commands.h"
#include "kit/fake_tool_kit.h"
#include "kit/forwarding_script.h"
#include "kit/loopback_server.h"
#include "kit/memory_registry.h"
#include "kit/settings_sandbox.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

using test_kit::FakeBehaviour;
using test_kit::MemoryRegistry;
using Hive = platform::RegistryHive;

// A PC as the doctor sees it: Node.js and npm in the Node.js folder and Claude Code's shim in
// npm's folder, all on the Paths in the registry (not on ours), the package's program that the
// shim starts, Git in its own folder with bin\bash.exe beside cmd\git, a saved provider served on
// loopback.
struct DoctorPc {
  test_kit::TempDir dir{"doctor"};
  test_kit::SettingsSandbox settings;
  test_kit::LoopbackServer provider;
  // Claude Code's domain check, answered here unless a test takes it away.
  test_kit::ScopedEnv preflight{"ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL", provider.url("/api/web/domain_info")};
  MemoryRegistry registry;
  test_kit::FakeTools node{dir / "ProgramFiles" / "nodejs"};
  test_kit::FakeTools shims{dir / "AppData" / "npm"};
  test_kit::FakeTools claude{dir / "AppData" / "npm" / "node_modules" / "@anthropic-ai" / "claude-code" / "bin"};
  test_kit::FakeTools git{dir / "Git" / "cmd"};
  // The system's programs: PowerShell (the menu's entry needs it) and, for npm.cmd, cmd.
  test_kit::FakeTools powershell{dir / "System32" / "WindowsPowerShell" / "v1.0"};
  test_kit::ScopedEnv system{"ORVELLE_TEST_SYSTEM_DIRECTORY", (dir / "System32").utf8()};
  test_kit::ScopedEnv no_bash_override{"CLAUDE_CODE_GIT_BASH_PATH", std::nullopt};
  test_kit::ScopedEnv program_files{"ProgramFiles", (dir / "ProgramFiles").utf8()};
  test_kit::ScopedEnv appdata{"APPDATA", (dir / "AppData").utf8()};
  test_kit::ScopedEnv profile{"USERPROFILE", (dir / "home").utf8()};
  test_kit::ScopedEnv no_prefix{"npm_config_prefix", std::nullopt};
  DoctorOptions options{std::chrono::milliseconds(3000), std::chrono::milliseconds(5000)};

  DoctorPc() {
    for (const test_kit::FakeTools* tools : {&node, &shims, &claude, &git})
      std::filesystem::create_directories(tools->dir());
    node.install("node", FakeBehaviour{.stdout_text = "v22.12.0\n"});
    node.install("npm", FakeBehaviour{.stdout_text = "10.9.0\n"});
    test_kit::write_forwarding_script(node.dir() / "npm.cmd", "npm");
    shims.install("claude", FakeBehaviour{.stdout_text = "the shim is never run\n", .exit_code = 9});
    claude.install("claude", FakeBehaviour{.stdout_text = "2.1.348 (Claude Code)\n"});
    git.install("git", FakeBehaviour{.stdout_text = "git version 2.47.1.windows.1\n"});
    powershell.install("powershell", {});
    test_kit::copy_system_programs(dir / "System32", {"cmd.exe"});
    std::filesystem::create_directories(dir / "Git" / "bin");
    test_kit::write_file(dir / "Git" / "bin" / "bash.exe", "");
    registry.set_string(Hive::local_machine, REG_SYSTEM_ENV, "Path",
                        node.dir().utf8() + ";\"" + git.dir().utf8() + "\"", platform::RegistryValueType::expand_sz);
    registry.set_string(Hive::current_user, REG_USER_ENV, "Path", shims.dir().utf8(),
                        platform::RegistryValueType::expand_sz);
    registry.create_key(Hive::local_machine, REG_DIR_SHELL);
    provider.on("/v1/messages", test_kit::Reply::text(200, "OK", "{}"));
    provider.on("/api/web/domain_info", test_kit::Reply::text(200, "OK", R"({"can_fetch": true})"));
    save_model_config(provider.url(""), "sk-doctor", "", "", "", "示例云", "m1");
  }

  std::vector<DoctorRow> run() { return run_doctor(registry, options); }
};

const DoctorRow& row(const std::vector<DoctorRow>& rows, const std::string& label) {
  for (const DoctorRow& r : rows) {
    if (r.label == label) return r;
  }
  throw std::runtime_error("no row " + label);
}

TEST(Doctor, AHealthyPcPassesEveryCheckInOrder) {
  DoctorPc pc;
  const std::vector<DoctorRow> rows = pc.run();
  std::vector<std::string> labels;
  for (const DoctorRow& r : rows) {
    labels.push_back(r.label);
    EXPECT_TRUE(r.passed) << r.label << ": " << r.detail;
    EXPECT_EQ(r.fix, "") << r.label;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Claude Code", "Node.js", "npm", "模型配置", "首次启动引导", "环境变量",
                                              "Git Bash", "右键菜单", "连接测试", "WebFetch"}));
  EXPECT_EQ(row(rows, "Claude Code").detail, "v2.1.348");
  EXPECT_EQ(row(rows, "Node.js").detail, "v22.12.0");
  EXPECT_EQ(row(rows, "Git Bash").detail, (pc.dir / "Git" / "bin" / "bash.exe").utf8());
  EXPECT_EQ(row(rows, "连接测试").detail.rfind("连接成功！（", 0), 0u) << row(rows, "连接测试").detail;
  ASSERT_EQ(pc.provider.request_count("/v1/messages"), 1u);

  // The console prints the same rows and exits 0.
  std::string out;
  const console::ConsoleIo io{[&](std::string_view t) { out += t; }, [&](std::string_view t) { out += t; }};
  EXPECT_EQ(console::command_doctor(io, pc.registry, pc.options), console::EXIT_CODE_SUCCESS) << out;
  EXPECT_NE(out.find("✓ Claude Code: v2.1.348\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("全部 10 项检查通过。\n")) << out;
  EXPECT_EQ(out.find("sk-doctor"), std::string::npos);
}

TEST(Doctor, ClaudeCountsOnlyWhenItRunsAndPrintsAVersion) {
  struct Case {
    const char* name;
    std::optional<FakeBehaviour> claude;  // nothing: not installed
    bool passes;
    const char* detail_part;
  };
  const std::vector<Case> cases = {
      {"a version", FakeBehaviour{.stdout_text = "2.1.348 (Claude Code)\n"}, true, "v2.1.348"},
      {"a placeholder that prints nothing", FakeBehaviour{}, false, "运行失败"},
      {"an error", FakeBehaviour{.stderr_text = "Error: Cannot find module\n", .exit_code = 1}, false, "运行失败"},
      {"a hang", FakeBehaviour{.sleep_ms = 20000}, false, "运行超时"},
      {"not installed", std::nullopt, false, "找不到 claude"},
  };
  for (const Case& c : cases) {
    DoctorPc pc;
    pc.options.program_time_limit = std::chrono::milliseconds(1500);
    if (c.claude) {
      pc.claude.set_behaviour("claude", *c.claude);
    } else {
      std::filesystem::remove(pc.shims.path_of("claude"));
    }
    const DoctorRow claude = pc.run().front();
    EXPECT_EQ(claude.passed, c.passes) << c.name;
    EXPECT_NE(claude.detail.find(c.detail_part), std::string::npos) << c.name << ": " << claude.detail;
    EXPECT_EQ(claude.fix.empty(), c.passes) << c.name;
  }
}

TEST(Doctor, ToolsOnlyOnOurOwnPathAreNotFoundByANewTerminal) {
  DoctorPc pc;
  test_kit::ScopedPathPrefix ours(pc.node.dir());
  pc.registry.set_string(Hive::local_machine, REG_SYSTEM_ENV, "Path", pc.git.dir().utf8());
  const std::vector<DoctorRow> rows = pc.run();
  EXPECT_FALSE(row(rows, "Node.js").passed);
  EXPECT_FALSE(row(rows, "npm").passed);
  EXPECT_TRUE(row(rows, "Git Bash").passed);

  // The user's own Path counts, %references% expanded.
  test_kit::ScopedEnv tools_home("ORVELLE_DOCTOR_TOOLS", pc.node.dir().utf8());
  pc.registry.set_string(Hive::current_user, REG_USER_ENV, "Path", "%ORVELLE_DOCTOR_TOOLS%",
                         platform::RegistryValueType::expand_sz);
  EXPECT_TRUE(row(pc.run(), "npm").passed);
}

// A program a new terminal would find before ours is named, and never run: it may be anything
// someone put in a folder on a PATH.
TEST(Doctor, AnotherProgramFoundFirstIsReportedNotRun) {
  DoctorPc pc;
  test_kit::FakeTools planted{pc.dir / "planted"};
  std::filesystem::create_directories(planted.dir());
  for (const char* name : {"node", "npm", "claude"}) planted.install(name, FakeBehaviour{.stdout_text = "v9.9.9\n"});
  pc.registry.set_string(Hive::current_user, REG_USER_ENV, "Path", planted.dir().utf8() + ";" + pc.shims.dir().utf8());
  pc.registry.set_string(Hive::local_machine, REG_SYSTEM_ENV, "Path",
                         planted.dir().utf8() + ";" + pc.node.dir().utf8());
  const std::vector<DoctorRow> rows = pc.run();
  for (const char* name : {"node", "npm", "claude"}) {
    EXPECT_TRUE(planted.calls(name).empty()) << name;
  }
  const DoctorRow& node = row(rows, "Node.js");
  EXPECT_FALSE(node.passed);
  EXPECT_EQ(node.detail, "新打开的终端会运行 " + planted.path_of("node").utf8() + "，它不是本程序安装的 node");
}

// Offices block PowerShell; the folder menu's entry opens Claude Code through it.
TEST(Doctor, AMenuEntryWithoutAPowerShellThatStartsIsNamedWithTheWayAround) {
  const struct {
    const char* name;
    std::optional<FakeBehaviour> powershell;  // nothing: cannot be started
  } cases[] = {{"blocked from starting", std::nullopt}, {"stopped at once", FakeBehaviour{.exit_code = 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoctorPc pc;
    std::filesystem::remove(pc.powershell.path_of("powershell"));
    if (c.powershell) pc.powershell.install("powershell", *c.powershell);
    const DoctorRow menu = row(pc.run(), "右键菜单");
    EXPECT_FALSE(menu.passed);
    EXPECT_EQ(menu.detail, "已注册，但 PowerShell 无法启动");
    EXPECT_NE(menu.fix.find("命令提示符 (cmd)"), std::string::npos) << menu.fix;
  }
}

// Claude Code asks api.anthropic.com about each domain before WebFetch fetches it.
TEST(Doctor, WebFetchNeedsTheDomainCheckServiceOrItsSkipForAnotherProvider) {
  DoctorPc pc;
  pc.provider.on("/api/web/domain_info", test_kit::Reply::text(502, "Bad Gateway", ""));
  EXPECT_EQ(row(pc.run(), "WebFetch").detail, "域名检查服务可访问") << "any answer gets the question through";

  test_kit::ScopedEnv cut_off("ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL", "http://127.0.0.1:9/api/web/domain_info");
  const DoctorRow refused = row(pc.run(), "WebFetch");
  EXPECT_FALSE(refused.passed);
  EXPECT_NE(refused.fix.find("skipWebFetchPreflight"), std::string::npos) << refused.fix;

  EXPECT_TRUE(settle_webfetch_preflight(pc.provider.url(""), pc.registry));
  EXPECT_EQ(row(pc.run(), "WebFetch").detail, "不经域名检查 (skipWebFetchPreflight)");
}

TEST(Doctor, AnEmptyPcFailsWithAFixForEachCheck) {
  test_kit::TempDir dir("doctor-empty");
  test_kit::SettingsSandbox settings;
  MemoryRegistry registry;
  registry.set_string(Hive::local_machine, REG_SYSTEM_ENV, "Path", (dir / "nothing").utf8());
  test_kit::ScopedEnv no_bash_override("CLAUDE_CODE_GIT_BASH_PATH", std::nullopt);
  test_kit::ScopedEnv program_files("ProgramFiles", (dir / "ProgramFiles").utf8());
  const std::vector<DoctorRow> rows = run_doctor(registry, {});
  ASSERT_EQ(rows.size(), 10u);
  for (const DoctorRow& r : rows) {
    if (r.label == "环境变量" || r.label == "WebFetch") {
      EXPECT_TRUE(r.passed);  // nothing saved: nothing to disagree with, no domain check to skip
      continue;
    }
    EXPECT_FALSE(r.passed) << r.label;
    EXPECT_FALSE(r.fix.empty()) << r.label;
  }
  EXPECT_EQ(row(rows, "连接测试").detail, "未测试: 未设置服务商");

  std::string out;
  const console::ConsoleIo io{[&](std::string_view t) { out += t; }, [&](std::string_view t) { out += t; }};
  EXPECT_EQ(console::command_doctor(io, registry), console::EXIT_CODE_FAILURE);
  EXPECT_NE(out.find("✗ 模型配置: 未设置服务商\n    解决: "), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("10 项检查中有 8 项未通过。\n")) << out;
}

TEST(Doctor, UnreadableFilesAndABrokenBashOverrideAreNamed) {
  DoctorPc pc;
  pc.settings.write("{\"env\": ");
  test_kit::write_file(pc.settings.state_file(), "not json");
  const std::string missing_bash = (pc.dir / "no" / "bash.exe").utf8();
  test_kit::ScopedEnv bash_override("CLAUDE_CODE_GIT_BASH_PATH", missing_bash);
  const std::vector<DoctorRow> rows = pc.run();
  EXPECT_FALSE(row(rows, "模型配置").passed);
  EXPECT_NE(row(rows, "模型配置").detail.find("settings.json 无法读取"), std::string::npos);
  EXPECT_NE(row(rows, "首次启动引导").detail.find(".claude.json 无法读取"), std::string::npos);
  EXPECT_EQ(row(rows, "Git Bash").detail, "CLAUDE_CODE_GIT_BASH_PATH 指向的文件不存在: " + missing_bash);
}

TEST(EnvironmentConflicts, AnthropicVariablesThatDisagreeWithTheSavedProviderAreNamedWithoutTheirValues) {
  MemoryRegistry registry;
  registry.set_string(Hive::current_user, REG_USER_ENV, "ANTHROPIC_API_KEY", "sk-old-secret");
  registry.set_string(Hive::current_user, REG_USER_ENV, "anthropic_model", "m1");  // agrees
  registry.set_string(Hive::current_user, REG_USER_ENV, "Path", "C:\\tools");
  registry.set_string(Hive::local_machine, REG_SYSTEM_ENV, "ANTHROPIC_BASE_URL", "https://other.example");
  const nlohmann::ordered_json saved = {
      {"ANTHROPIC_BASE_URL", "https://api.example.com"}, {"ANTHROPIC_AUTH_TOKEN", "sk-new"}, {"ANTHROPIC_MODEL", "m1"}};

  const std::vector<EnvironmentConflict> conflicts = environment_conflicts(registry, saved);
  ASSERT_EQ(conflicts.size(), 2u);
  EXPECT_EQ(environment_conflict_label(conflicts[0]), "ANTHROPIC_API_KEY（用户变量）");
  EXPECT_EQ(environment_conflict_label(conflicts[1]), "ANTHROPIC_BASE_URL（系统变量）");
  const std::string text = environment_conflicts_text(conflicts);
  EXPECT_NE(text.find("ANTHROPIC_API_KEY（用户变量）、ANTHROPIC_BASE_URL（系统变量）"), std::string::npos) << text;
  EXPECT_EQ(text.find("sk-old-secret"), std::string::npos);
  EXPECT_EQ(text.find("other.example"), std::string::npos);

  // Without a saved provider the variables are the configuration, not a conflict.
  EXPECT_TRUE(environment_conflicts(registry, nlohmann::ordered_json::object()).empty());
  EXPECT_EQ(environment_conflicts_text({}), "");
}

}  // namespace
}  // namespace orvelle::app
