// The Node.js and Git steps against release documents and installers served on loopback, with
// fake_tool standing in for node, git and msiexec on a PATH of the test's own. Natively and
// under Wine. The signature check is replaced through the test hook except where a test is
// about it; the real verifier has its own Windows test.
#include "app/node_git/node_git_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/detect/checks.h"
#include "app/engine/worker_message.h"
#include "app/node_git/install_folders.h"
#include "app/node_git/installer_signature.h"
#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/loopback_download_hosts.h"
#include "kit/loopback_server.h"
#include "kit/loopback_socket.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_kit::FakeBehaviour;
using test_kit::FakeTools;
using test_kit::LoopbackServer;
using test_kit::Reply;
using test_kit::ScopedEnv;
using test_kit::TempDir;

WorkerMessage info(std::string msg) { return LogMessage{std::move(msg), LEVEL_INFO}; }
WorkerMessage ok(std::string msg) { return LogMessage{std::move(msg), LEVEL_OK}; }
WorkerMessage warn(std::string msg) { return LogMessage{std::move(msg), LEVEL_WARN}; }
WorkerMessage error(std::string msg) { return LogMessage{std::move(msg), LEVEL_ERROR}; }
WorkerMessage status(StepId step, StepStatus s) { return StepMessage{step, s}; }
WorkerMessage detail(StepId step, std::string text) { return DetailMessage{step, std::move(text)}; }

const std::string REFUSED = "无法验证安装程序的数字签名，已删除下载的文件 (";

// The records as lines, without progress records and without the downloader's lines about a
// failed source (their text is the HTTP client's); the downloader's own tests cover those.
std::vector<std::string> described(const std::vector<WorkerMessage>& records) {
  std::vector<std::string> lines;
  for (const auto& m : records) {
    if (std::holds_alternative<ProgressMessage>(m)) continue;
    if (const auto* log = std::get_if<LogMessage>(&m); log && log->msg.starts_with("  Failed (")) continue;
    lines.push_back(describe(m));
  }
  return lines;
}

std::vector<std::string> described_expected(const std::vector<WorkerMessage>& records) {
  std::vector<std::string> lines;
  for (const auto& m : records) lines.push_back(describe(m));
  return lines;
}

InstallerEvidence unsigned_file() { return {platform::AuthenticodeResult::untrusted("no signature"), {}}; }

class NodeGitStepsTest : public testing::Test {
 protected:
  void SetUp() override {
    trust_genuine();
    fs::create_directories(root_ / "tmp");
    tools_.install("msiexec", {});
  }
  void TearDown() override { set_installer_verifier_for_testing({}); }

  // Every file passes for the genuine installer its name says it is.
  void trust_genuine() { verify_with(genuine_installer_named_for_testing); }
  void verify_with(InstallerVerifier verifier) { set_installer_verifier_for_testing(std::move(verifier)); }

  Endpoints endpoints() const { return test_kit::loopback_download_endpoints(server_); }
  InstallStepOptions options() const { return test_kit::short_install_options(server_); }

  bool install_node() { return app::install_node(reporter_, endpoints(), options()); }
  bool install_git() { return app::install_git(reporter_, endpoints(), options()); }
  std::vector<std::string> records() { return described(queue_.take_all()); }

  // The resolver's failure text for these endpoints as they are now served.
  std::string node_resolver_failure() {
    try {
      latest_node_lts_x64_msi(endpoints(), 5s);
    } catch (const std::exception& e) {
      return e.what();
    }
    ADD_FAILURE() << "the release index was resolved";
    return "";
  }

  fs::path temp_file(const std::string& name) const { return root_ / "tmp" / "ClaudeCodeOrvelle" / name; }

  void serve_fixed_node() {
    server_.on("/cn/mirrors/node/v24.21.0/node-v24.21.0-x64.msi", Reply::text(200, "OK", "msi bytes"));
  }

  // Every host on a loopback port nobody listens on: a machine without a way out.
  static Endpoints unreachable_endpoints() {
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(test_kit::net::unused_loopback_port());
    Endpoints hosts;
    hosts.node_mirror = hosts.node_official = hosts.github_api = hosts.git_mirror = hosts.github_downloads = nowhere;
    return hosts;
  }

  TempDir root_{"nodegit"};
  FakeTools tools_{root_ / "bin"};
  ScopedEnv path_{"PATH", tools_.dir().utf8()};
  ScopedEnv system_{"ORVELLE_TEST_SYSTEM_DIRECTORY", tools_.dir().utf8()};
  ScopedEnv program_files_{"ProgramFiles", (root_ / "pf").utf8()};
  ScopedEnv tmp_{"TMP", (root_ / "tmp").utf8()};
  ScopedEnv temp_{"TEMP", (root_ / "tmp").utf8()};
  ScopedEnv tmpdir_{"TMPDIR", (root_ / "tmp").utf8()};
  // No Claude Code package whose declared Node.js minimum would differ from the built-in one.
  ScopedEnv appdata_{"APPDATA", (root_ / "appdata").utf8()};
  ScopedEnv profile_{"USERPROFILE", (root_ / "home").utf8()};
  ScopedEnv npm_prefix_{"npm_config_prefix", std::nullopt};
  LoopbackServer server_;
  UiQueue queue_;
  WorkerReporter reporter_{queue_};
};

TEST_F(NodeGitStepsTest, PresentComponentIsReportedWithoutLookupOrDownload) {
  FakeTools(root_ / "pf" / "nodejs").install("node", {.stdout_text = "v20.11.0\n"});
  FakeTools(root_ / "pf" / "Git" / "cmd").install("git", {.stdout_text = "git version 2.44.0.windows.1\n"});

  EXPECT_TRUE(install_node());
  EXPECT_TRUE(install_git());

  EXPECT_EQ(records(), described_expected({status(STEP_NODE, STATUS_RUNNING), ok("Node.js 已安装: v20.11.0"),
                                           status(STEP_NODE, STATUS_OK), detail(STEP_NODE, "v20.11.0"),
                                           status(STEP_GIT, STATUS_RUNNING), ok("Git 已安装: v2.44.0"),
                                           status(STEP_GIT, STATUS_OK), detail(STEP_GIT, "v2.44.0")}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(tools_.calls("msiexec").empty());
}

// No index answers: the fixed release comes from the mirror's path first, the official
// site's second; msiexec gets the downloaded file, and as node is still not found afterwards
// the version comes from the file name.
TEST_F(NodeGitStepsTest, NodeFallsBackToTheFixedReleaseAfterTheMirror) {
  const std::string failure = node_resolver_failure();
  server_.on("/org/dist/v24.21.0/node-v24.21.0-x64.msi", Reply::text(200, "OK", "msi bytes"));

  EXPECT_TRUE(install_node());

  const std::vector<std::string> urls = {server_.url("/cn/mirrors/node/v24.21.0/node-v24.21.0-x64.msi"),
                                         server_.url("/org/dist/v24.21.0/node-v24.21.0-x64.msi")};
  EXPECT_EQ(
      records(),
      described_expected(
          {status(STEP_NODE, STATUS_RUNNING),
           warn("无法解析最新 Node.js LTS (" + failure + ")，使用备用版本 node-v24.21.0-x64.msi。"),
           detail(STEP_NODE, "v24.21.0 下载中..."), info("正在下载 Node.js node-v24.21.0-x64.msi..."),
           info("正在从 mirror: " + urls[0] + " 下载..."), info("正在从 official source: " + urls[1] + " 下载..."),
           info("安装程序签名者: OpenJS Foundation"), info("正在安装 Node.js（可能需要一分钟）..."),
           ok("Node.js 安装完成: v24.21.0"), status(STEP_NODE, STATUS_OK), detail(STEP_NODE, "v24.21.0")}));
  EXPECT_EQ(server_.request_count("/cn/mirrors/node/v24.21.0/node-v24.21.0-x64.msi"), 1u);
  const fs::path msi = temp_file("node-v24.21.0-x64.msi");
  const auto calls = tools_.calls("msiexec");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 4u);
  EXPECT_EQ(calls[0].args[0], "/i");
  EXPECT_EQ(fs::path(core::utf8_to_path(calls[0].args[1])).filename(), msi.filename());
  EXPECT_TRUE(fs::equivalent(fs::path(core::utf8_to_path(calls[0].args[1])).parent_path(), msi.parent_path()));
  EXPECT_EQ(calls[0].args[2], "/qn");
  EXPECT_EQ(calls[0].args[3], "/norestart");
  EXPECT_FALSE(fs::exists(msi)) << "once run, the installer leaves the temporary folder";
}

// Node.js under Program Files is ours (the MSI's) to replace when Claude Code needs a newer one.
TEST_F(NodeGitStepsTest, NodeOlderThanClaudeCodeNeedsIsReplacedWhenItLiesUnderProgramFiles) {
  FakeTools ours(root_ / "pf" / "nodejs");
  ours.install("node", {.stdout_text = "v16.20.0\n"});
  ScopedEnv on_path("PATH", core::path_to_utf8(ours.dir()) + platform::path_list_separator() + tools_.dir().utf8());
  server_.on("/cn/mirrors/node/index.json",
             Reply::text(200, "OK", R"([{"version":"v22.12.0","lts":"Jod","files":["win-x64-msi"]}])"));
  server_.on("/cn/mirrors/node/v22.12.0/node-v22.12.0-x64.msi", Reply::text(200, "OK", "msi"));

  EXPECT_EQ(check_node(), (CheckResult{false, "v16.20.0（低于 v18.0.0）"}));
  EXPECT_TRUE(install_node());

  const std::vector<std::string> got = records();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1],
            described_expected({warn("Node.js v16.20.0 低于 Claude Code 要求的 v18.0.0，将安装新版本替换它。")})[0]);
  EXPECT_EQ(got[2], described_expected({info("已解析最新 Node.js LTS: node-v22.12.0-x64.msi")})[0]);
  EXPECT_EQ(tools_.calls("msiexec").size(), 1u);
}

// A Node.js registered in a folder of its own outside Program Files is left to whoever put it
// there; the log says why Claude Code may not run. (Needs a registry to register it in.)
TEST_F(NodeGitStepsTest, NodeOlderThanClaudeCodeNeedsIsLeftAloneOutsideProgramFiles) {
  platform::Registry& registry = platform::system_registry();
  auto key = registry.create_for_writing(platform::RegistryHive::local_machine, REG_NODE_INSTALL_KEY);
  if (!key) GTEST_SKIP() << "no registry here";
  const auto before = (*key)->read_value(REG_INSTALL_PATH_VALUE);
  ASSERT_TRUE((*key)->write_string(REG_INSTALL_PATH_VALUE, tools_.dir().utf8(), platform::RegistryValueType::sz));
  struct Restore {
    platform::RegistryKey& key;
    const platform::RegistryResult<platform::RegistryValue>& before;
    ~Restore() {
      if (before) (void)key.write_string(REG_INSTALL_PATH_VALUE, before->text, before->type);
      else (void)key.write_string(REG_INSTALL_PATH_VALUE, "", platform::RegistryValueType::sz);
    }
  } restore{**key, before};
  tools_.install("node", {.stdout_text = "v16.20.0\n"});

  EXPECT_TRUE(install_node());

  const std::string shown = "v16.20.0（低于 v18.0.0）";
  EXPECT_EQ(records(), described_expected(
                           {status(STEP_NODE, STATUS_RUNNING),
                            warn("Node.js v16.20.0 低于 Claude Code 要求的 v18.0.0，但它位于 " + tools_.dir().utf8() +
                                 "（不在 Program Files 中，通常由 nvm 等版本管理器管理），安装程序不会替换它，"
                                 "Claude Code 可能无法运行。请用版本管理器切换到 Node.js v18.0.0 或更高版本。"),
                            ok("Node.js 已安装: " + shown), status(STEP_NODE, STATUS_OK), detail(STEP_NODE, shown)}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(tools_.calls("msiexec").empty());
}

TEST_F(NodeGitStepsTest, NonZeroInstallerExitFailsTheStepWithItsCode) {
  server_.on("/cn/mirrors/node/index.json",
             Reply::text(200, "OK", R"([{"version":"v22.12.0","lts":"Jod","files":["win-x64-msi"]}])"));
  server_.on("/cn/mirrors/node/v22.12.0/node-v22.12.0-x64.msi", Reply::text(200, "OK", "msi"));
  // A code msiexec gives for a failed installation (3010 and 1618 are not failures; see
  // msiexec_exit_codes_win_test). Linux exit codes stop at 255.
  constexpr int EXIT = 105;
  tools_.install("msiexec", {.exit_code = EXIT});

  EXPECT_FALSE(install_node());

  EXPECT_EQ(records(),
            described_expected(
                {status(STEP_NODE, STATUS_RUNNING), info("已解析最新 Node.js LTS: node-v22.12.0-x64.msi"),
                 detail(STEP_NODE, "v22.12.0 下载中..."), info("正在下载 Node.js node-v22.12.0-x64.msi..."),
                 info("正在从 mirror: " + server_.url("/cn/mirrors/node/v22.12.0/node-v22.12.0-x64.msi") + " 下载..."),
                 info("安装程序签名者: OpenJS Foundation"), info("正在安装 Node.js（可能需要一分钟）..."),
                 error("Node.js 安装失败 (退出码 " + std::to_string(EXIT) + ")。"), status(STEP_NODE, STATUS_ERROR),
                 detail(STEP_NODE, "安装程序出错 (退出码 " + std::to_string(EXIT) + ")")}));
}

// The newest Git release names its version with four parts; every source fails.
TEST_F(NodeGitStepsTest, GitDownloadFailureEndsTheStepWithItsReasonInPlaceOfTheDownloadingDetail) {
  server_.on("/api/repos/git-for-windows/git/releases/latest",
             Reply::text(200, "OK",
                         R"({"assets":[{"name":"Git-2.47.1.2-64-bit.exe","browser_download_url":")" +
                             server_.url("/gh/Git-2.47.1.2-64-bit.exe") + R"("}]})"));

  EXPECT_FALSE(install_git());

  const std::vector<WorkerMessage> all = queue_.take_all();
  std::vector<std::string> got = described(all);
  ASSERT_FALSE(got.empty());
  const auto* last_log = std::get_if<LogMessage>(&all.at(all.size() - 3));
  ASSERT_NE(last_log, nullptr);
  EXPECT_TRUE(last_log->msg.starts_with("下载失败: ")) << last_log->msg;
  EXPECT_NE(last_log->msg.find("404"), std::string::npos) << last_log->msg;
  got.erase(got.end() - 3);
  const std::string mirror =
      server_.url("/tuna/github-release/git-for-windows/git/LatestRelease/Git-2.47.1.2-64-bit.exe");
  EXPECT_EQ(got, described_expected(
                     {status(STEP_GIT, STATUS_RUNNING), info("已解析最新 Git for Windows: Git-2.47.1.2-64-bit.exe"),
                      detail(STEP_GIT, "v2.47.1.2 下载中..."), info("正在下载 Git-2.47.1.2-64-bit.exe..."),
                      info("正在从 mirror: " + mirror + " 下载..."),
                      info("正在从 official source: " + server_.url("/gh/Git-2.47.1.2-64-bit.exe") + " 下载..."),
                      status(STEP_GIT, STATUS_ERROR), detail(STEP_GIT, "下载失败，详见日志")}));
  EXPECT_TRUE(tools_.calls("msiexec").empty());
}

// A file whose signature is bad, or good but not from the component's publisher, is deleted
// and never run.
TEST_F(NodeGitStepsTest, RefusedSignatureDeletesTheInstallerAndFails) {
  struct Case {
    std::string what;
    InstallerEvidence evidence;
    std::string signer_line;
    std::string why;
  };
  InstallerEvidence older = genuine_installer_for_testing(NODE_MSI_SIGNER, "20.11.0");
  InstallerEvidence other_product = genuine_installer_for_testing(NODE_MSI_SIGNER, "24.21.0");
  other_product.product.name = "Electron Fiddle";
  InstallerEvidence mallory = genuine_installer_for_testing(NODE_MSI_SIGNER, "24.21.0");
  mallory.signature.signer = "Mallory Ltd";
  mallory.signature.chain.front().subject = {"Mallory Ltd", "Mallory Ltd", "US"};
  const Case cases[] = {
      {"no signature",
       {platform::AuthenticodeResult::untrusted("WinVerifyTrust 0x800B0100: no signature"), {}},
       "安装程序签名者: (无)",
       "WinVerifyTrust 0x800B0100: no signature"},
      {"another publisher", mallory, "安装程序签名者: Mallory Ltd",
       "unexpected publisher \"CN=Mallory Ltd, O=Mallory Ltd, C=US\""},
      {"an older release under the name of the one resolved", older, "安装程序签名者: OpenJS Foundation",
       "the file is Node.js 20.11.0, not 24.21.0"},
      {"another program of the same publisher", other_product, "安装程序签名者: OpenJS Foundation",
       "the file is \"Electron Fiddle\", not Node.js"},
  };
  // Both sources serve the same bad file: each is refused in turn.
  server_.on("/cn/mirrors/node/v24.21.0/node-v24.21.0-x64.msi", Reply::text(200, "OK", "tampered"));
  server_.on("/org/dist/v24.21.0/node-v24.21.0-x64.msi", Reply::text(200, "OK", "tampered"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    verify_with([&c](const platform::ReadLockedFile& file) {
      EXPECT_EQ(test_kit::read_file(file.path()), "tampered");
      return c.evidence;
    });

    EXPECT_FALSE(install_node());

    std::vector<std::string> got = records();
    ASSERT_GE(got.size(), 7u);
    got.erase(got.begin(), got.end() - 7);
    const WorkerMessage refused = error(REFUSED + c.why + ")。");
    const std::string official = server_.url("/org/dist/v24.21.0/node-v24.21.0-x64.msi");
    EXPECT_EQ(
        got, described_expected({info(c.signer_line), refused, info("正在从 official source: " + official + " 下载..."),
                                 info(c.signer_line), refused, status(STEP_NODE, STATUS_ERROR),
                                 detail(STEP_NODE, "安装包签名校验未通过")}));
    EXPECT_FALSE(fs::exists(temp_file("node-v24.21.0-x64.msi")));
    EXPECT_TRUE(tools_.calls("msiexec").empty());
  }
}

// A file refused from the mirror makes way for the official source's, which is installed.
TEST_F(NodeGitStepsTest, InstallerRefusedFromTheMirrorIsTakenFromTheNextSource) {
  const std::string mirror = "/cn/mirrors/node/v24.21.0/node-v24.21.0-x64.msi";
  const std::string official = "/org/dist/v24.21.0/node-v24.21.0-x64.msi";
  server_.on(mirror, Reply::text(200, "OK", "tampered"));
  server_.on(official, Reply::text(200, "OK", "genuine"));
  verify_with([](const platform::ReadLockedFile& file) {
    return test_kit::read_file(file.path()) == "genuine" ? genuine_installer_named_for_testing(file) : unsigned_file();
  });

  EXPECT_TRUE(install_node());

  const std::vector<std::string> got = records();
  const auto at = std::find(got.begin(), got.end(), describe(error(REFUSED + "no signature)。")));
  ASSERT_NE(at, got.end());
  EXPECT_EQ(*(at + 1), describe(info("正在从 official source: " + server_.url(official) + " 下载...")));
  EXPECT_EQ(*(at + 2), describe(info("安装程序签名者: OpenJS Foundation")));
  EXPECT_EQ(server_.request_count(mirror), 1u);
  EXPECT_EQ(server_.request_count(official), 1u);
  ASSERT_EQ(tools_.calls("msiexec").size(), 1u);
  EXPECT_FALSE(fs::exists(temp_file("node-v24.21.0-x64.msi"))) << "once run, the installer leaves the temporary folder";
}

// Git's signer is its own: a file signed by the Node.js foundation does not pass for it.
TEST_F(NodeGitStepsTest, GitInstallerSignedByAnotherComponentsPublisherIsRefused) {
  server_.on(std::string("/tuna/github-release/git-for-windows/git/LatestRelease/") + GIT_FILENAME,
             Reply::text(200, "OK", "setup"));
  verify_with([](auto&) { return genuine_installer_for_testing(NODE_MSI_SIGNER, "2.55.0.5"); });

  EXPECT_FALSE(install_git());

  const std::vector<std::string> got = records();
  const std::string refused =
      describe(error(REFUSED + "unexpected publisher \"CN=OpenJS Foundation, O=OpenJS Foundation, C=US\")。"));
  EXPECT_NE(std::find(got.begin(), got.end(), refused), got.end());
  EXPECT_FALSE(fs::exists(temp_file(GIT_FILENAME)));
}

// GitHub's API turns the office's address away; the mirror's listing names the newest
// installer, which comes from the mirror. Without the listing, the fixed release is used.
TEST_F(NodeGitStepsTest, RateLimitedGitLookupTakesTheMirrorsListingBeforeTheFixedRelease) {
  struct Case {
    const char* what;
    Reply listing;
    std::string filename;
    std::string mirror_path;
  };
  const std::string folder = "/tuna/github-release/git-for-windows/git/LatestRelease/";
  const Case cases[] = {
      {"the listing names a newer installer",
       Reply::text(200, "OK", R"(<a href="Git-2.44.0-64-bit.exe">old</a> <a href="Git-2.47.1.2-64-bit.exe">new</a>)"),
       "Git-2.47.1.2-64-bit.exe", folder + "Git-2.47.1.2-64-bit.exe"},
      {"the listing is gone", Reply::text(404, "Not Found", ""), GIT_FILENAME, folder + GIT_FILENAME},
  };
  Reply limited = Reply::text(403, "rate limit exceeded", "{}");
  limited.headers = {{"X-RateLimit-Remaining", "0"}};
  server_.on("/api/repos/git-for-windows/git/releases/latest", limited);
  // Refused once downloaded, so that the served bytes are never run.
  verify_with([](auto&) { return unsigned_file(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.on(folder, c.listing);
    server_.on(c.mirror_path, Reply::text(200, "OK", "setup"));

    EXPECT_FALSE(install_git());

    const std::vector<WorkerMessage> all = queue_.take_all();
    ASSERT_GE(all.size(), 3u);
    const std::string lookup = describe(all[1]);
    if (c.filename == GIT_FILENAME) {
      EXPECT_NE(lookup.find(std::string("使用备用版本 ") + GIT_FILENAME), std::string::npos) << lookup;
      EXPECT_NE(lookup.find("; mirror listing: HTTP 404 Not Found"), std::string::npos) << lookup;
    } else {
      EXPECT_EQ(lookup, describe(info("已解析最新 Git for Windows: " + c.filename)));
    }
    EXPECT_EQ(describe(all[3]), describe(info("正在下载 " + c.filename + "...")));
    EXPECT_EQ(server_.request_count(c.mirror_path), 1u);
  }
}

// Whatever ends a step early, its row's last detail says why in the user's words, never the
// "下载中..." it showed while the step ran.
TEST_F(NodeGitStepsTest, AFailedStepsLastDetailIsTheReason) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool no_network;
    std::string reason;
  };
  const Case cases[] = {
      {"no source can be reached", [] {}, true, "无法连接下载源，请检查网络"},
      {"every source refuses the file", [] {}, false, "下载失败，详见日志"},
      {"the signature is refused",
       [this] {
         serve_fixed_node();
         verify_with([](auto&) { return unsigned_file(); });
       },
       false, "安装包签名校验未通过"},
      {"the installer fails",
       [this] {
         serve_fixed_node();
         tools_.install("msiexec", {.exit_code = 105});
       },
       false, "安装程序出错 (退出码 105)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trust_genuine();
    tools_.install("msiexec", {});
    c.arrange();
    Endpoints hosts = endpoints();
    if (c.no_network) hosts = unreachable_endpoints();

    EXPECT_FALSE(app::install_node(reporter_, hosts, options()));

    const std::vector<WorkerMessage> all = queue_.take_all();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(describe(all[all.size() - 2]), describe(status(STEP_NODE, STATUS_ERROR)));
    EXPECT_EQ(describe(all.back()), describe(detail(STEP_NODE, c.reason)));
  }
}

TEST(NodeGitStepsValuesTest, FixedReleasesComeFromTheMirrorFirst) {
  EXPECT_EQ(NODE_DOWNLOAD_URLS,
            (std::vector<std::string>{"https://npmmirror.com/mirrors/node/v24.21.0/node-v24.21.0-x64.msi",
                                      "https://nodejs.org/dist/v24.21.0/node-v24.21.0-x64.msi"}));
  EXPECT_EQ(GIT_DOWNLOAD_URLS,
            (std::vector<std::string>{
                "https://mirrors.tuna.tsinghua.edu.cn/github-release/git-for-windows/git/LatestRelease/"
                "Git-2.55.0.5-64-bit.exe",
                "https://github.com/git-for-windows/git/releases/download/v2.55.0.windows.5/Git-2.55.0.5-64-bit.exe"}));
}

// The fixed releases are what a PC gets when no source names a newer one: never below the floors.
TEST(NodeGitStepsValuesTest, FixedReleasesAreAtOrAboveTheFloors) {
  EXPECT_TRUE(at_least_floor(NODE_VERSION, NODE_VERSION_FLOOR));
  EXPECT_TRUE(at_least_floor(GIT_VERSION, GIT_VERSION_FLOOR));
  EXPECT_EQ(node_version_from_filename(NODE_FILENAME), std::string("v") + NODE_VERSION);
  EXPECT_EQ(git_version_from_filename(GIT_FILENAME), std::string("v") + GIT_VERSION);
}

TEST(NodeGitStepsValuesTest, VersionsFromFileNamesAndWhatIsShownAfterwards) {
  struct Case {
    std::string filename;
    std::string node;
    std::string git;
  };
  const Case cases[] = {
      {"node-v20.11.0-x64.msi", "v20.11.0", ""}, {"Git-2.47.1.2-64-bit.exe", "", "v2.47.1.2"}, {"node-x64.msi", "", ""},
      {"setup-node-v20.11.0-x64.msi", "", ""},  // only at the start
      {"git-2.44.0-64-bit.exe", "", ""},        // letter case matters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_version_from_filename(c.filename), c.node) << c.filename;
    EXPECT_EQ(git_version_from_filename(c.filename), c.git) << c.filename;
  }
  EXPECT_EQ(display_ver({true, "v22.12.0"}, "v20.11.0"), "v22.12.0");
  EXPECT_EQ(display_ver({false, "未找到"}, "v2.44.0"), "v2.44.0");
  EXPECT_EQ(display_ver({false, "未找到"}, ""), "Installed");
}

}  // namespace
}  // namespace orvelle::app
