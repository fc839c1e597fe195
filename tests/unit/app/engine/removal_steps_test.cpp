// The six removal steps on a machine of the test's own: the in-memory registry, fake tools as
// the only programs on PATH (npm, msiexec, wmic, cmd, git, the Git uninstallers, taskkill,
// explorer.exe), and ProgramFiles, APPDATA and LOCALAPPDATA in a temporary folder.
#include "app/engine/removal_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/detect/checks.h"
#include "app/engine/installer_worker.h"
#include "app/engine/worker_message.h"
#include "app/node_git/node_uninstall_entry.h"
#include "app/node_git/uninstall_registry.h"
#include "app/npm/npm_global_prefix.h"
#include "app/settings/config_manager.h"
#include "app/shell/context_menu.h"
#include "app/shell/system_path.h"
#include "core/command_line.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "kit/fake_tool/fake_tool_format.h"
#include "kit/fake_tool_kit.h"
#include "kit/forwarding_script.h"
#include "kit/memory_registry.h"
#include "kit/settings_sandbox.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace orvelle::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RegistryHive;
using test_kit::FakeBehaviour;
using test_kit::FakeTools;
using test_kit::MemoryRegistry;
using test_kit::ScopedEnv;
using test_kit::TempDir;

constexpr auto MACHINE = RegistryHive::local_machine;
constexpr auto USER = RegistryHive::current_user;
using Records = std::vector<WorkerMessage>;

void put(const fs::path& file, const std::string& content = "x") {
  fs::create_directories(file.parent_path());
  test_kit::write_file(file, content);
}

// Installs a fake whose file name ends in ".exe" on every platform (the Git uninstallers and
// explorer.exe are looked up by that name); on Linux the ".exe" name is a link to the copy.
fs::path install_exe(FakeTools& tools, const std::string& stem, const std::vector<std::string>& script) {
  const fs::path installed = tools.install_script(stem, script);
  const fs::path wanted = tools.dir() / (stem + ".exe");
  if (installed != wanted && !fs::is_symlink(wanted)) fs::create_symlink(installed, wanted);
  return wanted;
}

std::string removing(const fs::path& file) {
  return "remove_file=" + test_kit::fake_tool_format::escape(core::path_to_utf8(file));
}

class RemovalStepsTest : public testing::Test {
 protected:
  RemovalStepsTest() { set_probe_time_limit_for_testing(5000ms); }
  ~RemovalStepsTest() override { set_probe_time_limit_for_testing(PROBE_TIME_LIMIT); }

  Records run(const std::function<bool(WorkerReporter&)>& step) {
    WorkerReporter reporter(queue_);
    result_ = step(reporter);
    return queue_.take_all();
  }

  fs::path npm_dir() const { return root_ / "appdata" / "npm"; }
  fs::path scope_dir() const { return npm_dir() / "node_modules" / "@anthropic-ai"; }
  fs::path uninstaller(const char* base) const { return root_ / base / "Git" / "unins000.exe"; }
  // Git as detection finds it: cmd\git.exe in Git's folder under Program Files.
  fs::path install_git(const FakeBehaviour& behaviour) {
    fs::create_directories(root_ / "pf" / "Git" / "cmd");
    FakeTools git(root_ / "pf" / "Git" / "cmd");
    return git.install("git", behaviour);
  }

  TempDir root_{"removal"};
  FakeTools tools_{root_ / "path"};
  ScopedEnv path_{"PATH", (root_ / "path").utf8()};
  // The system's programs (msiexec, cmd, wmic under wbem) are the fakes in the same folder.
  ScopedEnv system_{"ORVELLE_TEST_SYSTEM_DIRECTORY", (root_ / "path").utf8()};
  FakeTools wbem_{root_ / "path" / "wbem"};
  ScopedEnv program_files_{"ProgramFiles", (root_ / "pf").utf8()};
  ScopedEnv program_files_x86_{"ProgramFiles(x86)", (root_ / "pf86").utf8()};
  ScopedEnv local_appdata_{"LOCALAPPDATA", (root_ / "local").utf8()};
  ScopedEnv appdata_{"APPDATA", (root_ / "appdata").utf8()};
  MemoryRegistry registry_;
  UiQueue queue_;
  bool result_ = false;
};

// ---------------------------------------------------------------------------------------------
// Claude Code

// With Node.js (and so npm) gone, Claude Code is only files: the package folder and the shims,
// in npm's default folder and in the one the user's .npmrc names. Other packages stay.
TEST_F(RemovalStepsTest, ClaudeCodeWithoutNpmIsDeletedDirectly) {
  ScopedEnv profile("USERPROFILE", (root_ / "home").utf8());
  ScopedEnv no_prefix("npm_config_prefix", std::nullopt);
  const fs::path configured = root_ / core::utf8_to_path("全局 npm");
  put(root_ / "home" / ".npmrc",
      "registry=https://registry.npmmirror.com/\r\nprefix=" + core::path_to_utf8(configured) + "\r\n");
  for (const fs::path& prefix : {npm_dir(), configured}) {
    for (const char* shim : {"claude", "claude.cmd", "claude.ps1"}) put(prefix / shim);
    put(prefix / "node_modules" / "@anthropic-ai" / "claude-code" / "cli.js");
    put(prefix / "node_modules" / "@anthropic-ai" / "sdk" / "index.js");
  }
  const Records removed{StepMessage{STEP_CLAUDE, STATUS_RUNNING},
                        LogMessage{"正在卸载 Claude Code...", LEVEL_INFO},
                        LogMessage{"未找到 npm，直接删除 Claude Code 的文件。", LEVEL_WARN},
                        LogMessage{"Claude Code 已卸载。", LEVEL_OK},
                        StepMessage{STEP_CLAUDE, STEP_STATUS_PENDING},
                        DetailMessage{STEP_CLAUDE, "已卸载"}};

  EXPECT_EQ(run(uninstall_claude_code), removed);
  EXPECT_TRUE(result_);
  for (const fs::path& prefix : {npm_dir(), configured}) {
    SCOPED_TRACE(prefix.string());
    for (const char* shim : {"claude", "claude.cmd", "claude.ps1"}) EXPECT_FALSE(fs::exists(prefix / shim));
    EXPECT_FALSE(fs::exists(prefix / "node_modules" / "@anthropic-ai" / "claude-code"));
    EXPECT_TRUE(fs::exists(prefix / "node_modules" / "@anthropic-ai" / "sdk" / "index.js"));
  }

  EXPECT_EQ(run(uninstall_claude_code), removed);  // nothing left to delete: removed all the same
  EXPECT_TRUE(result_);
}

TEST(NpmGlobalPrefixTest, PrefixFromNpmrc) {
  struct Case {
    const char* text;
    std::optional<std::string> prefix;
  };
  const Case cases[] = {
      {"prefix=D:\\npm-global\n", "D:\\npm-global"},
      {"registry=https://r.example/\r\n  prefix = \"C:\\a b\"  \r\n", "C:\\a b"},
      {"prefix=C:\\first\nprefix=C:\\second", "C:\\second"},
      {"; prefix=C:\\x\n# prefix=C:\\y\nprefixes=C:\\z\n", std::nullopt},
      {"prefix=${APPDATA}\\npm", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto prefix = npmrc_prefix(c.text);
    EXPECT_EQ(prefix ? std::optional<std::string>(core::path_to_utf8(*prefix)) : std::nullopt, c.prefix);
  }
}

TEST(NpmGlobalPrefixTest, TheVariableBeforeTheFileAndTheDefaultFolderAlways) {
  TempDir home("npmrc");
  test_kit::write_file(home / ".npmrc", "prefix=C:\\from-npmrc\n");
  ScopedEnv profile("USERPROFILE", core::path_to_utf8(home.path()));
  ScopedEnv appdata("APPDATA", "C:\\Users\\u\\AppData\\Roaming");
  const auto texts = [] {
    std::vector<std::string> out;
    for (const auto& prefix : npm_global_prefixes()) out.push_back(core::path_to_utf8(prefix));
    return out;
  };
  const std::string fallback = core::path_to_utf8(core::utf8_to_path("C:\\Users\\u\\AppData\\Roaming") / "npm");
  {
    ScopedEnv variable("npm_config_prefix", "E:\\from-variable");
    EXPECT_EQ(texts(), (std::vector<std::string>{"E:\\from-variable", fallback}));
  }
  {
    ScopedEnv variable("npm_config_prefix", std::nullopt);
    EXPECT_EQ(texts(), (std::vector<std::string>{"C:\\from-npmrc", fallback}));
    test_kit::write_file(home / ".npmrc", "prefix=" + fallback + "\n");
    EXPECT_EQ(texts(), (std::vector<std::string>{fallback}));
  }
}

TEST_F(RemovalStepsTest, ClaudeCodeOutcomeFollowsNpmOrThePackageDirectory) {
  const Records success{StepMessage{STEP_CLAUDE, STATUS_RUNNING}, LogMessage{"正在卸载 Claude Code...", LEVEL_INFO},
                        LogMessage{"Claude Code 已卸载。", LEVEL_OK}, StepMessage{STEP_CLAUDE, STEP_STATUS_PENDING},
                        DetailMessage{STEP_CLAUDE, "已卸载"}};
  struct Case {
    const char* name;
    int npm_exit;
    bool package_left;  // the package directory is there before npm runs
  };
  const Case cases[] = {
      {"npm succeeds", 0, true},
      {"npm fails, the cleanup removes the package", 1, true},
      {"npm fails, nothing was there", 1, false},
  };
  // npm is the Node.js folder's npm.cmd (run by the system folder's cmd), never an npm on PATH.
  tools_.install("npm");
  test_kit::copy_system_programs(tools_.dir(), {"cmd.exe"});
  FakeTools node(root_ / "pf" / "nodejs");
  test_kit::write_forwarding_script(node.dir() / "npm.cmd", "npm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(npm_dir());
    if (c.package_left) put(scope_dir() / "claude-code" / "package.json", "{}");
    // "npm uninstall" gives the exit code of the case.
    node.install_script("npm", {"stderr=" + test_kit::fake_tool_format::escape("npm ERR! code EPERM\n"),
                                "exit_if_arg=" + std::to_string(c.npm_exit) + ",uninstall"});
    EXPECT_EQ(run(uninstall_claude_code), success);
    EXPECT_TRUE(result_);
    EXPECT_FALSE(claude_code_exists());
  }
  const auto calls = node.calls("npm");
  ASSERT_EQ(calls.size(), 3u);  // one uninstall per case
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"uninstall", "-g", "@anthropic-ai/claude-code"}));
  EXPECT_TRUE(tools_.calls("npm").empty());
}

TEST_F(RemovalStepsTest, LeftoverCleanupTakesOnlyClaudeCode) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the npm folder; a trailing "/" makes a folder
    std::vector<std::string> left;   // what exists afterwards, same notation; nothing: npm's folder is gone too
  };
  const std::string scope = "node_modules/@anthropic-ai/";
  const Case cases[] = {
      {"ours among others",
       {"claude", "claude.cmd", "claude.ps1", "claude.exe", "claude-other.cmd", "claude.cmd.bak",
        scope + "claude-code/", scope + "claude-code/cli.js", scope + ".claude-code-Ab12/",
        scope + ".claude-code-x/y/z.js", scope + "sdk/", scope + "sdk/index.js", scope + "claude-code-extra/",
        scope + ".claude-code-file"},
       {"claude.exe", "claude-other.cmd", "claude.cmd.bak", "node_modules/", scope, scope + "sdk/",
        scope + "sdk/index.js", scope + "claude-code-extra/", scope + ".claude-code-file"}},
      {"only ours: the scope folder and npm's folders go too",
       {"claude.ps1", scope + "claude-code/", scope + ".claude-code-1/"},
       {}},
      {"the platform package fetched on its own goes with the wrapper",
       {scope + "claude-code/", scope + "claude-code-win32-x64/", scope + "claude-code-win32-x64/claude.exe"},
       {}},
      {"another global package keeps npm's folders",
       {scope + "claude-code/", "node_modules/typescript/"},
       {"node_modules/", "node_modules/typescript/"}},
      {"a folder named like a launcher stays",
       {"claude.cmd/", "claude.cmd/inside"},
       {"claude.cmd/", "claude.cmd/inside"}},
      {"nothing there", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(npm_dir());
    fs::create_directories(npm_dir());
    for (const std::string& f : c.files) {
      if (f.ends_with("/")) {
        fs::create_directories(npm_dir() / f);
      } else {
        put(npm_dir() / f);
      }
    }
    clean_npm_claude_leftovers();
    std::vector<std::string> left;
    for (auto it = fs::exists(npm_dir()) ? fs::recursive_directory_iterator(npm_dir())
                                         : fs::recursive_directory_iterator();
         it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), npm_dir()).generic_string();
      if (it->is_directory()) rel += "/";
      left.push_back(rel);
    }
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = c.left;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(fs::exists(npm_dir()), !c.left.empty()) << "an empty npm folder goes";
  }
  fs::remove_all(npm_dir());
  clean_npm_claude_leftovers();  // no npm folder at all: nothing to do, no failure
}

// ---------------------------------------------------------------------------------------------
// Node.js

const char* const WMIC_SUCCESS =
    "Executing (\\\\PC\\ROOT\\CIMV2:Win32_Product.IdentifyingNumber=\"{X}\")->Uninstall()\r\n"
    "Method execution successful.\r\nOut Parameters:\r\ninstance of __PARAMETERS\r\n{\r\n\tReturnValue = 0;\r\n};\r\n";

TEST_F(RemovalStepsTest, NodeThroughItsProductCode) {
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\{D1F5-NODE}", "DisplayName", "Node.js");
  tools_.install("msiexec");
  wbem_.install("wmic", {.stdout_text = WMIC_SUCCESS});

  EXPECT_EQ(run([&](WorkerReporter& r) { return uninstall_node(r, registry_); }),
            (Records{StepMessage{STEP_NODE, STATUS_RUNNING}, LogMessage{"正在卸载 Node.js...", LEVEL_INFO},
                     LogMessage{"Node.js 已卸载。", LEVEL_OK}, StepMessage{STEP_NODE, STEP_STATUS_PENDING},
                     DetailMessage{STEP_NODE, "已卸载"}}));
  EXPECT_TRUE(result_);
  ASSERT_EQ(tools_.calls("msiexec").size(), 1u);
  EXPECT_EQ(tools_.calls("msiexec")[0].args, (std::vector<std::string>{"/x", "{D1F5-NODE}", "/qn", "/norestart"}));
  EXPECT_TRUE(wbem_.calls("wmic").empty());
}

TEST_F(RemovalStepsTest, NodeFallsBackToWmic) {
  struct Case {
    const char* name;
    std::optional<int> msiexec_exit;  // nothing: no uninstall entry
    FakeBehaviour wmic;
    bool removed;
  };
  const Case cases[] = {
      // Exit codes stay below 256: Linux keeps only the low byte.
      {"msiexec fails, wmic succeeds", 105, {.stdout_text = WMIC_SUCCESS}, true},
      {"no entry, wmic succeeds", std::nullopt, {.stdout_text = WMIC_SUCCESS}, true},
      {"not installed", std::nullopt, {.stdout_text = "No Instance(s) Available.\r\n"}, false},
      {"wmic says 0 but exits 1", 1, {.stdout_text = WMIC_SUCCESS, .exit_code = 1}, false},
      {"wmic method failed",
       1,
       {.stdout_text = "instance of __PARAMETERS\r\n{\r\n\tReturnValue = 1603;\r\n};\r\n"},
       false},
      {"the text only on stderr", std::nullopt, {.stderr_text = "ReturnValue = 0;"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRegistry registry;
    if (c.msiexec_exit) {
      registry.set_string(MACHINE, std::string(UNINSTALL_ROOT_WOW64) + "\\{NODE}", "DisplayName", "Node.js");
      tools_.install("msiexec", {.exit_code = *c.msiexec_exit});
    }
    wbem_.install("wmic", c.wmic);

    Records expected{StepMessage{STEP_NODE, STATUS_RUNNING}, LogMessage{"正在卸载 Node.js...", LEVEL_INFO}};
    if (c.msiexec_exit) {
      expected.push_back(LogMessage{
          "msiexec exit " + std::to_string(*c.msiexec_exit) + " \xE2\x80\x94 trying wmic fallback...", LEVEL_WARN});
    }
    if (c.removed) {
      expected.insert(expected.end(),
                      {LogMessage{"Node.js 已卸载。", LEVEL_OK}, StepMessage{STEP_NODE, STEP_STATUS_PENDING},
                       DetailMessage{STEP_NODE, "已卸载"}});
    } else {
      expected.insert(expected.end(), {LogMessage{"Node.js 卸载失败或未找到。", LEVEL_ERROR},
                                       StepMessage{STEP_NODE, STATUS_ERROR}, DetailMessage{STEP_NODE, "卸载失败"}});
    }
    EXPECT_EQ(run([&](WorkerReporter& r) { return uninstall_node(r, registry); }), expected);
    EXPECT_EQ(result_, c.removed);
    EXPECT_EQ(wbem_.calls("wmic").back().args, (std::vector<std::string>{"product", "where", "name like 'Node.js%'",
                                                                         "call", "uninstall", "/nointeractive"}));
  }
}

// Current Windows 11 has no wmic: the step goes on to the uninstall entry's own command, and
// ends as a failure of its own (never an escaped one) when that does not remove Node.js either.
TEST_F(RemovalStepsTest, NodeWithoutWmicUsesTheEntrysOwnCommand) {
  const std::string code = "{0A1B2C3D-1111-2222-3333-444455556666}";
  const std::string refused_code = "{9F8E7D6C-5B4A-3928-1706-F5E4D3C2B1A0}";
  const std::string node_uninstaller = (root_ / "pf" / "nodejs" / "uninstall.exe").utf8();
  const LogMessage no_wmic{"无法运行 wmic: program not found: " + (root_ / "path" / "wbem" / "wmic.exe").utf8(),
                           LEVEL_WARN};
  const LogMessage msiexec_refused{"msiexec exit 105 \xE2\x80\x94 trying wmic fallback...", LEVEL_WARN};
  struct Case {
    const char* name;
    std::optional<std::string> entry;    // the uninstall entry's name; nothing: no entry
    std::optional<std::string> command;  // its UninstallString
    Records middle;                      // the records between the start line and the outcome
    std::vector<std::vector<std::string>> msiexec_calls;
    bool cmd_run;
    bool removed;
  };
  const Case cases[] = {
      {"not installed", std::nullopt, std::nullopt, {no_wmic}, {}, false, false},
      {"the entry's MSI command names the product code",
       "NodeJS",
       "MsiExec.exe /X" + code,
       {msiexec_refused, no_wmic, LogMessage{"使用卸载项中的卸载命令: MsiExec.exe /X" + code, LEVEL_INFO}},
       {{"/x", "NodeJS", "/qn", "/norestart"}, {"/x", code, "/qn", "/norestart"}},
       false,
       true},
      {"another uninstaller in the Node.js folder runs through cmd as written",
       "NodeJS",
       "\"" + node_uninstaller + "\" /S",
       {msiexec_refused, no_wmic, LogMessage{"使用卸载项中的卸载命令: \"" + node_uninstaller + "\" /S", LEVEL_INFO}},
       {{"/x", "NodeJS", "/qn", "/norestart"}},
       true,
       true},
      {"an uninstaller outside the Node.js folder is not run",
       "NodeJS",
       "\"C:\\Users\\u\\AppData\\Local\\uninstall.exe\" /S",
       {msiexec_refused, no_wmic,
        LogMessage{
            "卸载项中的卸载命令不在 Node.js 的安装目录中，不予运行: \"C:\\Users\\u\\AppData\\Local\\uninstall.exe\" /S",
            LEVEL_WARN}},
       {{"/x", "NodeJS", "/qn", "/norestart"}},
       false,
       false},
      {"the command names the product code msiexec already refused",
       refused_code,
       "MsiExec.exe /I" + core::ascii_lower(refused_code),
       {msiexec_refused, no_wmic},
       {{"/x", refused_code, "/qn", "/norestart"}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRegistry registry;
    for (const char* tool : {"msiexec", "cmd"}) {
      fs::remove(tools_.dir() / (std::string(tool) + ".calls"));
    }
    if (c.entry) {
      const std::string key = std::string(UNINSTALL_ROOT) + "\\" + *c.entry;
      registry.set_string(MACHINE, key, "DisplayName", "Node.js");
      registry.set_string(MACHINE, key, "UninstallString", *c.command);
    }
    // msiexec refuses the entry's name and takes the product code.
    tools_.install_script("msiexec", {"exit=105", "exit_if_arg=0," + code});
    tools_.install("cmd");

    Records expected{StepMessage{STEP_NODE, STATUS_RUNNING}, LogMessage{"正在卸载 Node.js...", LEVEL_INFO}};
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    if (c.removed) {
      expected.insert(expected.end(),
                      {LogMessage{"Node.js 已卸载。", LEVEL_OK}, StepMessage{STEP_NODE, STEP_STATUS_PENDING},
                       DetailMessage{STEP_NODE, "已卸载"}});
    } else {
      expected.insert(expected.end(), {LogMessage{"Node.js 卸载失败或未找到。", LEVEL_ERROR},
                                       StepMessage{STEP_NODE, STATUS_ERROR}, DetailMessage{STEP_NODE, "卸载失败"}});
    }
    EXPECT_EQ(run([&](WorkerReporter& r) { return uninstall_node(r, registry); }), expected);
    EXPECT_EQ(result_, c.removed);
    std::vector<std::vector<std::string>> msiexec_calls;
    for (const auto& call : tools_.calls("msiexec")) msiexec_calls.push_back(call.args);
    EXPECT_EQ(msiexec_calls, c.msiexec_calls);
    const auto cmd_calls = tools_.calls("cmd");
    ASSERT_EQ(cmd_calls.size(), c.cmd_run ? 1u : 0u);
    if (c.cmd_run) {
      EXPECT_EQ(cmd_calls[0].args, core::split_windows_arguments("/d /s /c \"" + *c.command + "\""));
    }
  }
}

TEST(NodeUninstallEntryTest, ProductCodeOnlyFromAnMsiexecCommand) {
  const std::string code = "{0A1B2C3D-1111-2222-3333-444455556666}";
  EXPECT_EQ(msi_product_code_in("MsiExec.exe /X" + code), code);
  EXPECT_EQ(msi_product_code_in("\"C:\\Windows\\System32\\msiexec.exe\" /i " + code + " /qb"), code);
  EXPECT_EQ(msi_product_code_in("MsiExec.exe /X{0A1B2C3D-1111-2222-3333-44445555666}"), std::nullopt);
  EXPECT_EQ(msi_product_code_in("\"C:\\nodejs\\uninstall.exe\" " + code), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Git

TEST_F(RemovalStepsTest, GitNotInstalledRunsNothing) {
  tools_.install("cmd");
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "DisplayName", "Git");
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "UninstallString", "x.exe");
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "Publisher", GIT_PUBLISHER);
  EXPECT_EQ(run([&](WorkerReporter& r) { return uninstall_git(r, registry_); }),
            (Records{StepMessage{STEP_GIT, STATUS_RUNNING}, LogMessage{"正在卸载 Git...", LEVEL_INFO},
                     LogMessage{"未检测到 Git。", LEVEL_WARN}, StepMessage{STEP_GIT, STEP_STATUS_PENDING},
                     DetailMessage{STEP_GIT, "已移除"}}));
  EXPECT_TRUE(result_);
  EXPECT_TRUE(tools_.calls("cmd").empty());
}

// Which programs run, and what decides the outcome: only whether git still answers afterwards.
TEST_F(RemovalStepsTest, GitThroughTheRegistryCommandAndTheUninstallerFiles) {
  const std::string git_found_log = "在注册表中找到 Git 卸载命令。";
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> cmd;                                 // nothing: no registry command
    std::vector<std::pair<const char*, std::vector<std::string>>> uninstallers;  // base folder, script
    std::vector<const char*> tried;  // base folders of the uninstallers run, in order
    bool removed;
  };
  const fs::path git = FakeTools(root_ / "pf" / "Git" / "cmd").path_of("git");
  const Case cases[] = {
      {"registry command removes Git and its uninstaller",
       std::vector<std::string>{removing(git), removing(uninstaller("pf")), "exit=0"},
       {{"pf", {"exit=0"}}},
       {},
       true},
      {"registry command fails, the ProgramFiles uninstaller removes Git",
       std::vector<std::string>{"exit=5"},
       {{"pf", {removing(git), "exit=0"}}},
       {"pf"},
       true},
      {"uninstallers outside Git's own folder are never run",
       std::nullopt,
       {{"pf86", {removing(git), "exit=0"}}, {"local/Programs", {removing(git), "exit=0"}}},
       {},
       false},
      {"the uninstaller in Git's folder exits 0 but Git stays", std::nullopt, {{"pf", {"exit=0"}}}, {"pf"}, false},
      {"registry command exits 0 but Git stays", std::vector<std::string>{"exit=0"}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRegistry registry;
    for (const char* base : {"pf", "pf86", "local/Programs"}) fs::remove_all(root_ / base);
    fs::remove(tools_.dir() / "cmd.calls");
    install_git({.stdout_text = "git version 2.44.0.windows.1\n"});
    if (c.cmd) {
      // Git LFS's entry comes first in the listing and names itself "Git...": never its uninstaller.
      const std::string lfs = std::string(UNINSTALL_ROOT) + "\\Git LFS_is1";
      registry.set_string(MACHINE, lfs, "DisplayName", "Git LFS version 3.4.1");
      registry.set_string(MACHINE, lfs, "Publisher", "GitHub, Inc.");
      registry.set_string(MACHINE, lfs, "UninstallString", "\"C:\\Program Files\\Git LFS\\unins000.exe\"");
      registry.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "DisplayName", "Git version 2.44.0");
      registry.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "Publisher", GIT_PUBLISHER);
      registry.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "QuietUninstallString",
                          "\"" + core::path_to_utf8(uninstaller("pf")) + "\" /SILENT");
      tools_.install_script("cmd", *c.cmd);
    }
    std::vector<std::unique_ptr<FakeTools>> folders;
    for (const auto& [base, script] : c.uninstallers) {
      folders.push_back(std::make_unique<FakeTools>(uninstaller(base).parent_path()));
      install_exe(*folders.back(), "unins000", script);
    }

    Records expected{StepMessage{STEP_GIT, STATUS_RUNNING}, LogMessage{"正在卸载 Git...", LEVEL_INFO}};
    if (c.cmd) {
      expected.push_back(LogMessage{git_found_log, LEVEL_INFO});
      if (c.cmd->back() != "exit=0") {
        expected.push_back(LogMessage{"注册表卸载命令退出码 5，尝试文件查找...", LEVEL_WARN});
      }
    }
    for (const char* base : c.tried) {
      expected.push_back(LogMessage{"尝试卸载程序: " + core::path_to_utf8(uninstaller(base)), LEVEL_INFO});
    }
    if (c.removed) {
      expected.insert(expected.end(), {LogMessage{"Git 已卸载。", LEVEL_OK}, StepMessage{STEP_GIT, STEP_STATUS_PENDING},
                                       DetailMessage{STEP_GIT, "已卸载"}});
    } else {
      expected.insert(expected.end(), {LogMessage{"Git 卸载失败或需要重启/重新登录。", LEVEL_ERROR},
                                       StepMessage{STEP_GIT, STATUS_ERROR}, DetailMessage{STEP_GIT, "卸载失败"}});
    }
    EXPECT_EQ(run([&](WorkerReporter& r) { return uninstall_git(r, registry); }), expected);
    EXPECT_EQ(result_, c.removed);
    ASSERT_EQ(tools_.calls("cmd").size(), c.cmd ? 1u : 0u);
    if (c.cmd) {
      std::string cmd_line;
      const auto cmd_calls = tools_.calls("cmd");
      for (const std::string& arg : cmd_calls[0].args) cmd_line += arg + " ";
      EXPECT_NE(cmd_line.find(core::path_to_utf8(uninstaller("pf"))), std::string::npos) << cmd_line;
      EXPECT_EQ(cmd_line.find("LFS"), std::string::npos) << cmd_line;
    }
    for (const auto& folder : folders) {
      for (const auto& call : folder->calls("unins000")) {
        EXPECT_EQ(call.args, (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES"}));
      }
    }
  }
}

// cmd /s takes the text after /c, drops its first and its last double quote, and runs the rest
// as written; the quotes of the registry command therefore reach it untouched.
TEST(RemovalCmdLineTest, CmdReceivesTheRegistryCommandFollowedByTheFlags) {
  const char* const commands[] = {
      "\"C:\\Program Files\\Git\\unins000.exe\"",
      "\"C:\\Program Files\\Git\\unins000.exe\" /SILENT",
      "C:\\Git\\unins000.exe",
      "\"C:\\Program Files (x86)\\Git\\unins000.exe\" /LOG=\"C:\\a b\\log.txt\"",
  };
  for (const std::string command : commands) {
    const std::string tail = cmd_line_for_uninstall_command(command);
    ASSERT_TRUE(tail.starts_with("/d /s /c \"")) << tail;
    const size_t first = tail.find('"');
    const size_t last = tail.rfind('"');
    const std::string received = tail.substr(first + 1, last - first - 1) + tail.substr(last + 1);
    EXPECT_EQ(received, command + " /VERYSILENT /NORESTART /SUPPRESSMSGBOXES");
  }
}

// ---------------------------------------------------------------------------------------------
// PATH entries

class RemovalPathTest : public RemovalStepsTest {
 protected:
  void store(const std::string& text) { registry_.set_string(MACHINE, REG_SYSTEM_ENV, "Path", text); }
  Records run_path() {
    return run([&](WorkerReporter& r) { return uninstall_path_entries(r, registry_); });
  }
  const std::string node_ = (root_ / "pf").utf8() + "\\nodejs";
  const std::string npm_ = (root_ / "appdata").utf8() + "\\npm";
  const Records start_{StepMessage{STEP_PATH, STATUS_RUNNING},
                       LogMessage{"正在移除本安装程序添加的系统环境变量条目...", LEVEL_INFO}};
};

TEST_F(RemovalPathTest, CountsWhatWasRemoved) {
  struct Case {
    const char* name;
    std::string stored;
    std::vector<bool> present;  // node, npm
    const char* detail;
    std::string stored_after;
  };
  const Case cases[] = {
      {"neither", "C:\\Windows", {false, false}, "无需移除", "C:\\Windows"},
      {"both", "C:\\Windows;" + node_ + ";" + npm_, {true, true}, "已移除 2 条", "C:\\Windows"},
      {"npm only, other letter case",
       "C:\\Windows;" + core::ascii_lower(npm_),
       {false, true},
       "已移除 1 条",
       "C:\\Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store(c.stored);
    Records expected = start_;
    const std::string dirs[] = {node_, npm_};
    for (int i = 0; i < 2; ++i) {
      expected.push_back(c.present[i] ? LogMessage{"已从系统环境变量移除: " + dirs[i], LEVEL_OK}
                                      : LogMessage{"不在系统环境变量中（跳过）: " + dirs[i], LEVEL_INFO});
    }
    expected.insert(expected.end(), {StepMessage{STEP_PATH, STEP_STATUS_PENDING}, DetailMessage{STEP_PATH, c.detail}});
    EXPECT_EQ(run_path(), expected);
    EXPECT_TRUE(result_);
    EXPECT_EQ(registry_.value(MACHINE, REG_SYSTEM_ENV, "Path")->text, c.stored_after);
  }
}

TEST_F(RemovalPathTest, UnsetVariablesStayAsWritten) {
  ScopedEnv no_appdata("APPDATA", std::nullopt);
  store("C:\\Windows;%APPDATA%\\npm");
  const Records records = run_path();
  EXPECT_EQ(records[3], (WorkerMessage{LogMessage{"已从系统环境变量移除: %APPDATA%\\npm", LEVEL_OK}}));
  EXPECT_EQ(records.back(), (WorkerMessage{DetailMessage{STEP_PATH, "已移除 1 条"}}));
}

TEST_F(RemovalPathTest, FailuresAreCountedAndBothEntriesAreTried) {
  struct Case {
    const char* name;
    std::function<void(MemoryRegistry&)> arrange;
  };
  const Case cases[] = {
      {"not elevated",
       [&](MemoryRegistry& r) {
         r.set_string(MACHINE, REG_SYSTEM_ENV, "Path", node_ + ";" + npm_);
         r.deny(MACHINE, "", MemoryRegistry::Deny::writing);
       }},
      {"no Path value", [](MemoryRegistry& r) { r.create_key(MACHINE, REG_SYSTEM_ENV); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryRegistry registry;
    c.arrange(registry);
    const Records records = run([&](WorkerReporter& r) { return uninstall_path_entries(r, registry); });
    EXPECT_FALSE(result_);
    ASSERT_EQ(records.size(), 6u);
    const std::string dirs[] = {node_, npm_};
    for (int i = 0; i < 2; ++i) {
      const auto& line = std::get<LogMessage>(records[2 + i]);
      EXPECT_EQ(line.level, LEVEL_ERROR);
      EXPECT_TRUE(line.msg.starts_with("移除失败 " + dirs[i] + ": ")) << line.msg;
      EXPECT_GT(line.msg.size(), ("移除失败 " + dirs[i] + ": ").size());
    }
    EXPECT_EQ(records[4], (WorkerMessage{StepMessage{STEP_PATH, STATUS_ERROR}}));
    EXPECT_EQ(records[5], (WorkerMessage{DetailMessage{STEP_PATH, "失败 (2 条)"}}));
  }
}

// ---------------------------------------------------------------------------------------------
// Context menu and model configuration

class RemovalMenuTest : public RemovalStepsTest {
 protected:
  RemovalMenuTest() {
    tools_.install("taskkill", {.exit_code = 128});
    install_exe(tools_, "explorer", {});
  }
  void wait_for_explorer(size_t times) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (tools_.calls("explorer").size() < times && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(300ms);  // lets it end before its folder goes
  }
  Records run_menu() {
    return run([&](WorkerReporter& r) { return uninstall_context_menu(r, registry_); });
  }
  const Records start_{StepMessage{STEP_MENU, STATUS_RUNNING}, LogMessage{"正在移除右键菜单...", LEVEL_INFO}};
  const Records removed_{LogMessage{"右键菜单已移除。", LEVEL_OK}, StepMessage{STEP_MENU, STEP_STATUS_PENDING},
                         DetailMessage{STEP_MENU, "已移除"}};
};

TEST_F(RemovalMenuTest, RemovesTheEntrySwitchesTheClassicMenuOffAndRestartsExplorer) {
  write_context_menu_entries(registry_);
  set_classic_context_menu(true, registry_);
  Records expected = start_;
  expected.insert(expected.end(), removed_.begin(), removed_.end());

  EXPECT_EQ(run_menu(), expected);
  EXPECT_TRUE(result_);
  EXPECT_FALSE(registry_.has_key(MACHINE, REG_DIR_SHELL));
  EXPECT_FALSE(registry_.has_key(MACHINE, REG_BG_SHELL));
  EXPECT_FALSE(registry_.has_key(USER, REG_CLASSIC_CLSID_PARENT));
  EXPECT_EQ(tools_.calls("taskkill").size(), 1u);

  EXPECT_EQ(run_menu(), expected);  // nothing left to remove: still no failure
  wait_for_explorer(2);
  EXPECT_EQ(tools_.calls("explorer").size(), 2u);
}

TEST_F(RemovalMenuTest, FirstFailureSkipsTheRest) {
  write_context_menu_entries(registry_);
  registry_.deny(MACHINE, "", MemoryRegistry::Deny::writing);
  set_classic_context_menu(true, registry_);
  const std::string refusal = registry_.delete_key(MACHINE, REG_DIR_SHELL_CMD).error().message;

  Records expected = start_;
  expected.insert(expected.end(), {LogMessage{"移除右键菜单失败: " + refusal, LEVEL_ERROR},
                                   StepMessage{STEP_MENU, STATUS_ERROR}, DetailMessage{STEP_MENU, "失败"}});
  EXPECT_EQ(run_menu(), expected);
  EXPECT_FALSE(result_);
  EXPECT_TRUE(registry_.has_key(USER, REG_CLASSIC_CLSID));
  EXPECT_TRUE(tools_.calls("taskkill").empty());

  registry_.allow(MACHINE, "");
  fs::remove(tools_.path_of("taskkill"));
  const Records records = run_menu();
  EXPECT_FALSE(result_);
  EXPECT_TRUE(std::get<LogMessage>(records.at(2)).msg.starts_with("移除右键菜单失败: "));
  EXPECT_FALSE(registry_.has_key(USER, REG_CLASSIC_CLSID));
}

// The real steps under the worker, on a Windows 11 without wmic: Node.js cannot be removed and
// Git's uninstaller cannot be started, and the PATH, the menu and the model settings are
// removed all the same; the "done" record names the two that failed.
Components real_removals_on(MemoryRegistry& registry) {
  Components table = system_components();
  component_row(table, STEP_NODE).remove = [&registry](WorkerReporter& r) { return app::uninstall_node(r, registry); };
  component_row(table, STEP_GIT).remove = [&registry](WorkerReporter& r) { return app::uninstall_git(r, registry); };
  component_row(table, STEP_PATH).remove = [&registry](WorkerReporter& r) {
    return app::uninstall_path_entries(r, registry);
  };
  component_row(table, STEP_MENU).remove = [&registry](WorkerReporter& r) {
    return app::uninstall_context_menu(r, registry);
  };
  return table;
}

TEST_F(RemovalMenuTest, EachComponentIsRemovedOnItsOwnWhateverFailedBefore) {
  test_kit::SettingsSandbox sandbox;
  sandbox.write(R"({"env": {"ANTHROPIC_AUTH_TOKEN": "sk-1", "ANTHROPIC_BASE_URL": "https://x"}})");
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\{NODE}", "DisplayName", "Node.js 20.11.0");
  tools_.install("msiexec", {.exit_code = 105});
  install_git({.stdout_text = "git version 2.44.0.windows.1\n"});
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "DisplayName", "Git");
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "Publisher", GIT_PUBLISHER);
  registry_.set_string(MACHINE, std::string(UNINSTALL_ROOT) + "\\Git_is1", "UninstallString",
                       "\"" + uninstaller("pf").string() + "\"");
  const std::string node_dir = (root_ / "pf").utf8() + "\\nodejs";
  registry_.set_string(MACHINE, REG_SYSTEM_ENV, "Path", "C:\\Windows;" + node_dir);
  write_context_menu_entries(registry_);

  InstallerWorker worker(queue_, real_removals_on(registry_));
  worker.start_uninstall({STEP_NODE, STEP_GIT, STEP_PATH, STEP_MENU, STEP_MODEL});
  Records records;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((records.empty() || !std::holds_alternative<DoneMessage>(records.back())) &&
         std::chrono::steady_clock::now() < deadline) {
    if (auto record = queue_.try_get()) {
      records.push_back(std::move(*record));
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  while (worker.is_running()) std::this_thread::sleep_for(5ms);
  wait_for_explorer(1);

  Records expected{
      StepMessage{STEP_NODE, STATUS_RUNNING},
      LogMessage{"正在卸载 Node.js...", LEVEL_INFO},
      LogMessage{"msiexec exit 105 \xE2\x80\x94 trying wmic fallback...", LEVEL_WARN},
      LogMessage{"无法运行 wmic: program not found: " + (root_ / "path" / "wbem" / "wmic.exe").utf8(), LEVEL_WARN},
      LogMessage{"Node.js 卸载失败或未找到。", LEVEL_ERROR},
      StepMessage{STEP_NODE, STATUS_ERROR},
      DetailMessage{STEP_NODE, "卸载失败"},
      StepMessage{STEP_GIT, STATUS_RUNNING},
      LogMessage{"正在卸载 Git...", LEVEL_INFO},
      LogMessage{"在注册表中找到 Git 卸载命令。", LEVEL_INFO},
      LogMessage{"卸载时出错: program not found: " + (root_ / "path" / "cmd.exe").utf8(), LEVEL_ERROR},
      StepMessage{STEP_GIT, STATUS_ERROR},
      DetailMessage{STEP_GIT, "卸载失败"},
      StepMessage{STEP_PATH, STATUS_RUNNING},
      LogMessage{"正在移除本安装程序添加的系统环境变量条目...", LEVEL_INFO},
      LogMessage{"已从系统环境变量移除: " + node_dir, LEVEL_OK},
      LogMessage{"不在系统环境变量中（跳过）: " + (root_ / "appdata").utf8() + "\\npm", LEVEL_INFO},
      StepMessage{STEP_PATH, STEP_STATUS_PENDING},
      DetailMessage{STEP_PATH, "已移除 1 条"}};
  expected.insert(expected.end(), start_.begin(), start_.end());
  expected.insert(expected.end(), removed_.begin(), removed_.end());
  expected.insert(expected.end(),
                  {StepMessage{STEP_MODEL, STATUS_RUNNING}, LogMessage{"正在移除模型配置...", LEVEL_INFO},
                   LogMessage{"模型配置已移除。", LEVEL_OK}, StepMessage{STEP_MODEL, STEP_STATUS_PENDING},
                   DetailMessage{STEP_MODEL, "已移除"}, DoneMessage{false, true, {STEP_NODE, STEP_GIT}}});
  EXPECT_EQ(records, expected);
  EXPECT_FALSE(registry_.has_key(MACHINE, REG_DIR_SHELL));
  EXPECT_FALSE(is_configured());
}

TEST_F(RemovalStepsTest, ModelConfigCleared) {
  test_kit::SettingsSandbox sandbox;
  sandbox.write(R"({"env": {"ANTHROPIC_AUTH_TOKEN": "sk-1", "ANTHROPIC_BASE_URL": "https://x"}, "theme": "dark"})");
  EXPECT_EQ(run(uninstall_model_config),
            (Records{StepMessage{STEP_MODEL, STATUS_RUNNING}, LogMessage{"正在移除模型配置...", LEVEL_INFO},
                     LogMessage{"模型配置已移除。", LEVEL_OK}, StepMessage{STEP_MODEL, STEP_STATUS_PENDING},
                     DetailMessage{STEP_MODEL, "已移除"}}));
  EXPECT_TRUE(result_);
  EXPECT_FALSE(is_configured());

  sandbox.write("{not json");
  const Records records = run(uninstall_model_config);
  EXPECT_FALSE(result_);
  ASSERT_EQ(records.size(), 5u);
  const auto& failure = std::get<LogMessage>(records[2]);
  EXPECT_EQ(failure.level, LEVEL_ERROR);
  EXPECT_TRUE(failure.msg.starts_with("移除模型配置失败: ")) << failure.msg;
  EXPECT_EQ(records[3], (WorkerMessage{StepMessage{STEP_MODEL, STATUS_ERROR}}));
  EXPECT_EQ(records[4], (WorkerMessage{DetailMessage{STEP_MODEL, "失败"}}));
  EXPECT_EQ(sandbox.read(), "{not json");
}

// A verbatim command-line tail reaches a program as the Windows argument splitter cuts it.
TEST_F(RemovalStepsTest, CommandLineTailIsSplitAsWindowsWould) {
  const std::string cmd = tools_.install("cmd").utf8();
  platform::RunOptions options;
  options.command_line_tail = "/s /c \"a b\" c\\\\\"d\"";
  ASSERT_TRUE(platform::run_and_wait({cmd}, options).ok());
  EXPECT_EQ(tools_.calls("cmd").at(0).args, core::split_windows_arguments(*options.command_line_tail));
  EXPECT_FALSE(platform::run_and_wait({cmd, "/c"}, options).ok());  // arguments given twice
}

}  // namespace
}  // namespace orvelle::app
