// The real ClaudeCodeOrvelle.exe under Wine, driven by a UI script (ORVELLE_UI_SCRIPT) through
// every one of its eight pages: welcome, uninstall, update, a full installation against
// loopback servers, provider selection from a sealed config.json, the custom provider page,
// the key page, and completion. Each page is captured (screenshots/wizard/ beside the test
// reports or the test binary) and a few of its pixels are checked, so a blank or wrongly coloured window fails.
//
// The installation is real where Wine allows: the Node.js MSI (built by wixl) runs through
// msiexec, a stand-in Git setup program is downloaded and started, PATH and the folder menu
// go into Wine's registry, and settings.json is written under a USERPROFILE of the test's own.
// Claude Code is present from the start (a stand-in program in npm's folder): the npm registries
// the step probes are fixed public hosts that no test server can stand in for. The system's
// programs come from a stand-in system folder: copies of Wine's cmd and msiexec, and fakes of
// PowerShell, taskkill and Explorer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/detect/checks.h"
#include "app/engine/removal_steps.h"
#include "app/engine/worker_message.h"
#include "app/engine/worker_reporter.h"
#include "core/path_text.h"
#include "kit/fake_tool/fake_tool_format.h"
#include "kit/fake_tool_kit.h"
#include "kit/sealed_service.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "ui/test_driver/screenshot_bmp.h"

#ifdef ORVELLE_TESTING_HOOKS

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_kit::FakeBehaviour;
using test_kit::read_file;
using test_kit::write_file;

constexpr const char* PRESET = "回环中转";
constexpr const char* KEY = "sk-e2e-4f2a9c";
const char* const GIT_SETUP = "Git-2.47.1.2-64-bit";

fs::path git_folder() { return core::utf8_to_path(platform::get_env("ProgramFiles", "C:\\Program Files")) / "Git"; }
fs::path node_folder() { return core::utf8_to_path(platform::get_env("ProgramFiles", "C:\\Program Files")) / "nodejs"; }

fs::path fake_node_msi() { return test_kit::test_binary_dir() / "test-fixtures" / "fake-node.msi"; }

void uninstall_fake_node() {
  platform::RunOptions options;
  options.time_limit = 120s;
  platform::run_and_wait({"msiexec", "/x", core::path_to_utf8(fake_node_msi()), "/qn"}, options);
  std::error_code ignored;
  fs::remove_all(node_folder(), ignored);
}

// Beside the XML reports when GoogleTest writes them to a folder (scripts/test.sh keeps that
// folder), else beside the test binary.
fs::path screenshot_dir() {
  const std::string output = platform::get_env("GTEST_OUTPUT");
  if (output.starts_with("xml:") && (output.ends_with("\\") || output.ends_with("/"))) {
    return core::utf8_to_path(output.substr(4)) / "screenshots" / "wizard";
  }
  return test_kit::test_binary_dir() / "screenshots" / "wizard";
}

std::string quoted(const fs::path& p) { return "\"" + core::path_to_utf8(p) + "\""; }

// Within `tolerance` on every channel: solid fills come out exact, but the banner is a scaled
// picture with soft gradients.
::testing::AssertionResult pixel_near(const ui::Screenshot& shot, int x, int y, const char* hex, int tolerance) {
  const ui::Color want = ui::color(hex);
  const ui::Color got = shot.at(x, y);
  const auto off = [](int a, int b) { return std::abs(a - b); };
  if (off(got.r, want.r) <= tolerance && off(got.g, want.g) <= tolerance && off(got.b, want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  char text[64];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", got.r, got.g, got.b);
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << text << ", expected " << hex;
}

// The focus ring's colour (ui/win32/painter.h) in a few pixels left of a control's left edge, on
// the row of its middle: where the ring's straight left side runs, whatever the rounding of the
// control's own position.
bool ring_left_of(const ui::Screenshot& shot, int edge_x, int y) {
  for (int x = edge_x - 6; x < edge_x; ++x) {
    const ui::Color c = shot.at(x, y);
    if (c.r >= 0xe0 && c.g >= 0xe0 && c.b >= 0xe0) return true;
  }
  return false;
}

struct PixelCheck {
  int x, y;
  const char* hex;
  const char* what;
};

class WizardDrivenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(exe_)) << "built with the tests";
    fs::copy_file(exe_, run_dir_ / "ClaudeCodeOrvelle.exe");
    // The program's own log beside it tells what went wrong when a run fails.
    write_file(run_dir_ / "config.ini", "logging=1\r\n");
    fs::create_directories(profile_);
    fs::create_directories(temp_);
    env_ = platform::current_environment();
    env_["USERPROFILE"] = profile_.utf8();
    env_["TEMP"] = env_["TMP"] = temp_.utf8();
    env_["ORVELLE_TEST_TRUST_INSTALLERS"] = "1";
  }

  // Runs the program with `script`; its exit code, and on failure what it and its log said.
  int run_wizard(const std::string& script, std::chrono::milliseconds limit) {
    const fs::path script_file = run_dir_ / "script.txt";
    write_file(script_file, script);
    env_["ORVELLE_UI_SCRIPT"] = core::path_to_utf8(script_file);
    platform::RunOptions options;
    options.environment = env_;
    options.time_limit = limit;
    options.working_directory = run_dir_;
    const platform::RunResult result =
        platform::run_and_wait({core::path_to_utf8(run_dir_ / "ClaudeCodeOrvelle.exe")}, options);
    stderr_text_ = result.stderr_text;
    if (!result.ok() || result.exit_code != 0) {
      ADD_FAILURE() << "the wizard ended with " << result.exit_code << " (" << result.error << ")\n"
                    << result.stderr_text << "\n"
                    << program_log();
    }
    return result.ok() ? result.exit_code : -1;
  }

  // What a whole installation and provider setup meets: a machine without Node.js or Git, the
  // system's programs in a folder of the test's own, the service and every download on
  // loopback. The Git setup stand-in puts a working git.exe where Git's folder is.
  void prepare_installation() {
    ASSERT_TRUE(fs::exists(fake_node_msi())) << "built by wixl with the tests";
    uninstall_fake_node();  // a run that was cut short may have left it installed
    fs::remove_all(git_folder());
    ASSERT_FALSE(app::check_node().installed) << "the test needs a machine without Node.js";

    test_kit::copy_system_programs(system_, {"cmd.exe", "msiexec.exe"});
    test_kit::FakeTools system(system_);
    // Restarting Explorer would end Wine's desktop process.
    system.install("taskkill");
    system.install("explorer");
    test_kit::FakeTools(system_ / "WindowsPowerShell" / "v1.0")
        .install("powershell", FakeBehaviour{.stdout_text = "RemoteSigned\r\n"});
    env_["ORVELLE_TEST_SYSTEM_DIRECTORY"] = system_.utf8();

    // Git's setup stand-in installs a working git.exe (this test stand-in) and registers an
    // uninstaller, as the real one does.
    env_["ORVELLE_SOAK_FAKE_TOOL"] = test_kit::fake_tool_binary().utf8();

    const fs::path claude = appdata_ / "npm" / "node_modules" / "@anthropic-ai" / "claude-code" / "bin";
    test_kit::FakeTools(claude).install("claude", FakeBehaviour{.stdout_text = "2.0.14 (Claude Code)\n"});
    env_["APPDATA"] = appdata_.utf8();

    auto& server = service_.server();
    service_.serve_info(R"({"latest": {"version": "9.9", "release_notes": "回环更新", "download_url": ")" +
                        server.url("/update/missing.zip") +
                        R"(", "sha256": "00"}, "features": {"report_enabled": false}})");
    service_.serve_config(std::string(R"({"providers": [{"name": ")") + PRESET +
                          R"(", "advantage": "本机回环，仅供测试", "base_url": ")" + server.url("/relay/api/") + R"(",
                          "default_model": "model-d", "opus_model": "model-o", "sonnet_model": "model-s",
                          "haiku_model": "model-h"}]})");
    // The provider itself, for the key page's connection test, and Claude Code's domain check.
    server.on("/relay/api/v1/messages", test_kit::Reply::text(200, "OK", R"({"type": "message"})"));
    server.on("/api/web/domain_info", test_kit::Reply::text(200, "OK", R"({"can_fetch": true})"));
    env_["ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL"] = server.url("/api/web/domain_info");
    server.on("/org/dist/index.json",
              test_kit::Reply::text(200, "OK", R"([{"version":"v22.12.0","lts":"Jod","files":["win-x64-msi"]}])"));
    server.on("/org/dist/v22.12.0/node-v22.12.0-x64.msi", test_kit::Reply::text(200, "OK", read_file(fake_node_msi())));
    server.on(
        "/gh-api/repos/git-for-windows/git/releases/latest",
        test_kit::Reply::text(200, "OK",
                              R"({"assets":[{"name":")" + std::string(GIT_SETUP) + R"(.exe","browser_download_url":")" +
                                  server.url("/gh/" + std::string(GIT_SETUP) + ".exe") + R"("}]})"));
    server.on("/gh/" + std::string(GIT_SETUP) + ".exe",
              test_kit::Reply::text(200, "OK", read_file(test_kit::test_binary_dir() / "soak_git_setup.exe")));
    const nlohmann::json endpoints = {{"node_mirror", server.url("/cn")},         {"node_official", server.url("/org")},
                                      {"github_api", server.url("/gh-api")},      {"git_mirror", server.url("/tuna")},
                                      {"github_downloads", server.url("/gh-dl")}, {"service", server.url("")}};
    write_file(run_dir_ / "endpoints.json", endpoints.dump());
    env_["ORVELLE_TEST_ENDPOINTS"] = core::path_to_utf8(run_dir_ / "endpoints.json");
  }

  // Takes off this machine what the installation put on it; whether Node.js had been installed.
  bool undo_installation() {
    git_was_installed_ = fs::exists(git_folder() / "cmd" / "git.exe");
    {
      test_kit::ScopedEnv system("ORVELLE_TEST_SYSTEM_DIRECTORY", system_.utf8());
      test_kit::ScopedEnv appdata("APPDATA", appdata_.utf8());
      app::UiQueue queue;
      app::WorkerReporter reporter(queue);
      app::uninstall_path_entries(reporter);
      app::uninstall_context_menu(reporter);
      app::uninstall_git(reporter);  // its uninstaller takes its registry entries too
    }
    const bool node_was_installed = fs::exists(node_folder() / "node.exe");
    uninstall_fake_node();
    fs::remove_all(git_folder());
    return node_was_installed;
  }

  // The installation went through, the connection test carried the key typed, and the
  // provider's settings were saved.
  void expect_installed_and_provider_saved(bool node_was_installed) {
    auto& server = service_.server();
    EXPECT_TRUE(node_was_installed) << "the MSI from loopback went through msiexec";
    EXPECT_EQ(server.request_count("/org/dist/v22.12.0/node-v22.12.0-x64.msi"), 1u);
    EXPECT_EQ(server.request_count("/gh/" + std::string(GIT_SETUP) + ".exe"), 1u);
    EXPECT_TRUE(git_was_installed_) << "the Git setup program ran and put git in its folder";
    const auto provider_calls = server.requests();
    const auto test_call = std::find_if(provider_calls.begin(), provider_calls.end(),
                                        [](const auto& r) { return r.path == "/relay/api/v1/messages"; });
    ASSERT_NE(test_call, provider_calls.end()) << "the connection test reached the provider";
    EXPECT_EQ(test_call->header("Authorization"), "Bearer " + std::string(KEY)) << "typed into the real field";

    const auto settings = nlohmann::ordered_json::parse(read_file(profile_ / ".claude" / "settings.json"));
    const auto& env = settings.at("env");
    EXPECT_EQ(env.at("ANTHROPIC_BASE_URL"), server.url("/relay/api"));
    EXPECT_EQ(env.at("ANTHROPIC_AUTH_TOKEN"), KEY);
    EXPECT_EQ(env.at("ANTHROPIC_DEFAULT_OPUS_MODEL"), "model-o");
    EXPECT_EQ(env.at("ANTHROPIC_DEFAULT_HAIKU_MODEL"), "model-h");
  }

  std::string program_log() const {
    for (const auto& entry : fs::directory_iterator(run_dir_)) {
      if (entry.path().extension() == ".log") return "program log:\n" + read_file(entry.path());
    }
    return "(no program log)";
  }

  // The script command that captures the window into `name` in the screenshot folder.
  std::string shot(const char* name) const {
    fs::create_directories(shots_);
    return "shot " + quoted(shots_ / name) + "\n";
  }

  const fs::path shots_ = screenshot_dir();
  const fs::path exe_ = test_kit::test_binary_dir() / "ClaudeCodeOrvelle.exe";
  test_kit::TempDir dir_{"向导"};
  fs::path run_dir_ = dir_.path();
  core::FilePath profile_ = dir_ / "用户";
  core::FilePath temp_ = dir_ / "tmp";
  platform::EnvironmentMap env_;
  std::string stderr_text_;
  bool git_was_installed_ = false;
  core::FilePath system_ = dir_ / "system";
  core::FilePath appdata_ = dir_ / "appdata";
  test_kit::SealedService service_;
};

TEST_F(WizardDrivenTest, AFailingScriptEndsTheProgramWithItsLineAndANonZeroCode) {
  const fs::path script_file = run_dir_ / "script.txt";
  // ASCII: the program writes UTF-8, which the capture decodes from the ANSI code page.
  write_file(script_file, "wait-text \"欢迎使用 Claude Code Orvelle\"\nwait-text never-shown 300\n");
  env_["ORVELLE_UI_SCRIPT"] = core::path_to_utf8(script_file);
  platform::RunOptions options;
  options.environment = env_;
  options.time_limit = 2min;
  const platform::RunResult result =
      platform::run_and_wait({core::path_to_utf8(run_dir_ / "ClaudeCodeOrvelle.exe")}, options);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.stderr_text.find("ui script failed: script line 2: \"never-shown\" was not shown within 300 ms"),
            std::string::npos)
      << result.stderr_text;
}

TEST_F(WizardDrivenTest, EveryPageFromWelcomeThroughAFullInstallationToCompletion) {
  ASSERT_NO_FATAL_FAILURE(prepare_installation());

  const fs::path& shots = shots_;
  const std::string script =
      "wait-text \"欢迎使用 Claude Code Orvelle\"\n"
      "wait-text 立即更新\n"
      "wait-gone 检测中... 60000\n" +
      shot("1-welcome.bmp") +
      "click 卸载\n"
      "wait-text 选择要卸载的组件\n" +
      shot("2-uninstall.bmp") +
      "click 取消\n"
      "click 立即更新\n"
      "wait-text 下载失败\n" +
      shot("3-update.bmp") +
      "click 取消\n"
      "click 开始安装\n"
      "wait-text 安装完成 300000\n" +
      shot("4-install.bmp") +
      "click 下一步\n"
      "wait-text " +
      PRESET + "\n" + shot("5-providers.bmp") +
      "click 自定义\n"
      "wait-text 自定义供应商\n" +
      shot("6-custom.bmp") +
      "click 上一步\n"
      "click " +
      PRESET +
      "\n"
      "click 下一步\n"
      "wait-text \"配置 " +
      PRESET +
      "\"\n"
      "type 1 " +
      KEY +
      "\n"
      "click 测试连接\n"
      // The success text ends in the round-trip time, which no script can know: the test
      // waits for the test to end and checks its request at the provider below.
      "wait-gone 测试中...\n" +
      shot("7-key.bmp") +
      "click 下一步\n"
      "wait-text \"Claude Code 已就绪。\"\n"
      "hover \"Claude Code 已就绪。\"\n" +  // off the button that lies where "下一步" was
      shot("8-complete.bmp") +
      "click 完成\n"
      "sleep 10000\n"
      "exit 3\n";  // reached only when "完成" did not end the program
  const int code = run_wizard(script, 8min);

  // Clean up what the installation put on this machine before anything can stop the test.
  const bool node_was_installed = undo_installation();
  ASSERT_EQ(code, 0);
  expect_installed_and_provider_saved(node_was_installed);

  // Every page: the banner picture (a band of the accent over the panel colour), the page's
  // panel colour, and one element of the page in its own colour.
  const struct {
    const char* file;
    PixelCheck element;
  } pages[] = {
      {"1-welcome.bmp", {115, 435, "#da7756", "开始安装 button (ACCENT)"}},
      {"2-uninstall.bmp", {170, 435, "#4a1d1d", "卸载 button"}},
      {"3-update.bmp", {60, 185, "#45454f", "progress bar track"}},
      {"4-install.bmp", {256, 435, "#da7756", "下一步 button (ACCENT)"}},
      {"5-providers.bmp", {90, 196, "#3a3a44", "provider card (CARD_BG)"}},
      {"6-custom.bmp", {134, 409, "#da7756", "测试连接 button (ACCENT)"}},
      {"7-key.bmp", {134, 371, "#c4694a", "测试连接 button, still under the pointer (ACCENT hover)"}},
      {"8-complete.bmp", {256, 435, "#da7756", "完成 button (ACCENT)"}},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.file);
    const ui::Screenshot s = ui::decode_bmp(read_file(shots / page.file));
    ASSERT_EQ(s.width, 640);
    ASSERT_EQ(s.height, 500);
    EXPECT_TRUE(pixel_near(s, 360, 32, "#69473f", 24)) << "banner";
    EXPECT_TRUE(pixel_near(s, 3, 68, "#35343e", 0)) << "PANEL_BG";
    EXPECT_TRUE(pixel_near(s, page.element.x, page.element.y, page.element.hex, 0)) << page.element.what;
  }
  // The main action has the keyboard on every page, but without a key pressed nothing shows it.
  for (const char* file : {"1-welcome.bmp", "4-install.bmp", "8-complete.bmp"}) {
    const ui::Screenshot s = ui::decode_bmp(read_file(shots / file));
    EXPECT_FALSE(ring_left_of(s, file[0] == '1' ? 110 : 250, 435)) << file << ": no focus ring for the mouse";
  }
}

TEST_F(WizardDrivenTest, AFullInstallationAndProviderSetupWithTheKeyboardAlone) {
  ASSERT_NO_FATAL_FAILURE(prepare_installation());
  const fs::path& shots = shots_;
  // No pointer from start to end: every step is a key where the keyboard is.
  const std::string script =
      "wait-text \"欢迎使用 Claude Code Orvelle\"\n"
      "wait-text 立即更新\n"
      "wait-gone 检测中... 60000\n"
      "key Shift+Tab\n" +  // from 开始安装, the page's main action, back to the banner's button
      shot("k1-update-button.bmp") +
      "key Tab\n" + shot("k2-start.bmp") +
      "key Enter\n"
      "wait-text 安装完成 300000\n" +
      shot("k3-installed.bmp") +
      "key Enter\n"
      "wait-text " +
      PRESET + "\n" + shot("k4-card.bmp") +
      "key Down\n"
      "key Space\n"
      "key Tab\n"
      "key Enter\n"
      "wait-text \"配置 " +
      PRESET +
      "\"\n"
      "key Shift+Tab 3\n"  // from 测试连接 past the toggle and the model to the key
      "keys " +
      KEY + "\n" + shot("k5-key-field.bmp") +
      "key Tab 3\n"
      "key Enter\n"
      "wait-gone 测试中...\n" +
      shot("k6-next.bmp") +
      "key Shift+Tab 4\n"  // back to the last field: Enter there does what 下一步 does
      "key Enter\n"
      "wait-text \"Claude Code 已就绪。\"\n" +
      shot("k7-complete.bmp") +
      "key Enter\n"
      "sleep 10000\n"
      "exit 3\n";
  const int code = run_wizard(script, 8min);
  const bool node_was_installed = undo_installation();
  ASSERT_EQ(code, 0);
  expect_installed_and_provider_saved(node_was_installed);

  // The ring on each kind of ground: the orange banner, the panel beside accent buttons, the
  // gap around a card, around a field's box.
  const struct {
    const char* file;
    int edge_x, y;
    const char* what;
  } rings[] = {
      {"k1-update-button.bmp", 518, 138, "立即更新 on the update banner"},
      {"k2-start.bmp", 110, 435, "开始安装"},
      {"k3-installed.bmp", 250, 435, "下一步 after the installation"},
      {"k4-card.bmp", 80, 196, "the provider card"},
      {"k5-key-field.bmp", 130, 242, "the API key field"},
      {"k6-next.bmp", 250, 435, "下一步 once the connection test has ended"},
      {"k7-complete.bmp", 250, 435, "完成"},
  };
  for (const auto& ring : rings) {
    SCOPED_TRACE(ring.file);
    const ui::Screenshot s = ui::decode_bmp(read_file(shots / ring.file));
    EXPECT_TRUE(pixel_near(s, 3, 68, "#35343e", 0)) << "PANEL_BG";
    EXPECT_TRUE(ring_left_of(s, ring.edge_x, ring.y)) << ring.what;
  }
  const ui::Screenshot first = ui::decode_bmp(read_file(shots / "k1-update-button.bmp"));
  EXPECT_FALSE(ring_left_of(first, 110, 435)) << "one ring at a time";
}

}  // namespace
}  // namespace orvelle

#endif
