// Claude Code's tarballs fetched from loopback registries before anything is installed: the
// first registry with a complete version and intact files is the one used.
#include "app/npm/claude_tarball_fetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/download/digest_stream.h"
#include "core/base64.h"
#include "kit/fake_tool_kit.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using test_kit::Reply;
using test_kit::ScopedEnv;

const std::string WRAPPER = "@anthropic-ai/claude-code";
const std::string PLATFORM = "@anthropic-ai/claude-code-win32-x64";

std::string integrity_of(const std::string& bytes) {
  DigestStream digest(DigestKind::sha512);
  digest.update(bytes);
  return "sha512-" + core::base64_encode(digest.digest_bytes());
}

// A registry on loopback under `prefix` that has the wrapper at `version` and, when
// `platform_version` is not empty, the platform package at that version; `served` replaces the
// bytes of the platform tarball (its document keeps the integrity of the real ones).
struct Registry {
  std::string prefix;
  std::string version;
  std::string platform_version;
  std::string served;
};

class ClaudeTarballFetchTest : public ::testing::Test {
 protected:
  NpmRegistry serve(const Registry& reg) {
    const std::string wrapper_bytes = "wrapper " + reg.version;
    const std::string platform_bytes = "program " + reg.platform_version;
    const std::string wrapper_url = server_.url(reg.prefix + "/claude-code.tgz");
    const std::string platform_url = server_.url(reg.prefix + "/claude-code-win32-x64.tgz");
    nlohmann::json wrapper = {{"dist-tags", {{"latest", reg.version}}},
                              {"versions",
                               {{reg.version,
                                 {{"dist", {{"tarball", wrapper_url}, {"integrity", integrity_of(wrapper_bytes)}}},
                                  {"optionalDependencies", {{PLATFORM, reg.version}}}}}}}};
    nlohmann::json platform = {{"versions", nlohmann::json::object()}};
    if (!reg.platform_version.empty()) {
      platform["versions"][reg.platform_version] = {
          {"dist", {{"tarball", platform_url}, {"integrity", integrity_of(platform_bytes)}}}};
    }
    server_.on(reg.prefix + "/" + WRAPPER, Reply::text(200, "OK", wrapper.dump()));
    server_.on(reg.prefix + "/" + PLATFORM, Reply::text(200, "OK", platform.dump()));
    server_.on(reg.prefix + "/claude-code.tgz", Reply::text(200, "OK", wrapper_bytes));
    server_.on(reg.prefix + "/claude-code-win32-x64.tgz",
               Reply::text(200, "OK", reg.served.empty() ? platform_bytes : reg.served));
    return {server_.url(reg.prefix), reg.prefix.substr(1)};
  }

  std::vector<std::string> logs() {
    std::vector<std::string> lines;
    for (const WorkerMessage& m : queue_.take_all()) {
      if (const auto* log = std::get_if<LogMessage>(&m)) lines.push_back(log->msg);
    }
    return lines;
  }

  std::vector<std::string> download_folder() const {
    std::vector<std::string> names;
    if (!fs::exists(installer_download_folder())) return names;
    for (const auto& entry : fs::directory_iterator(installer_download_folder())) {
      names.push_back(core::FilePath(entry.path().filename()).utf8());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_kit::TempDir temp_{"临时"};
  ScopedEnv tmp_{"TMP", temp_.path().utf8()};
  ScopedEnv temp_env_{"TEMP", temp_.path().utf8()};
  ScopedEnv tmpdir_{"TMPDIR", temp_.path().utf8()};
  test_kit::LoopbackServer server_;
  UiQueue queue_;
  WorkerReporter reporter_{queue_};
};

bool said(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST_F(ClaudeTarballFetchTest, TheFirstRegistryWithAWholeAndIntactVersionIsUsed) {
  struct Case {
    const char* what;
    Registry first;
    std::optional<std::string> used;  // the label of the registry used; nothing: none
    const char* logged;
  };
  const Case cases[] = {
      {"the first has it all",
       {"/tencent", "2.0.14", "2.0.14", ""},
       "tencent",
       "已下载 Claude Code 2.0.14 的软件包（来自 tencent）。"},
      {"the first lacks the platform package",
       {"/tencent", "2.0.14", "", ""},
       "official",
       "tencent 上没有完整的 Claude Code 版本（缺少平台包），尝试下一个源。"},
      {"the first's platform tarball is not what its document says",
       {"/tencent", "2.0.14", "2.0.14", "tampered"},
       "official",
       "anthropic-ai-claude-code-win32-x64-2.0.14.tgz 与 tencent 给出的完整性校验值不符，已删除。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_installer_downloads();
    const std::vector<NpmRegistry> registries = {serve(c.first), serve({"/official", "2.0.15", "2.0.15", ""})};

    const std::optional<FetchedTarballs> got = fetch_claude_tarballs(reporter_, registries, "x64");

    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->registry.label, *c.used);
    const std::string version = got->chosen.wrapper.version;
    EXPECT_EQ(download_folder(), (std::vector<std::string>{"anthropic-ai-claude-code-" + version + ".tgz",
                                                           "anthropic-ai-claude-code-win32-x64-" + version + ".tgz"}));
    EXPECT_EQ(test_kit::read_file(got->platform_file), "program " + version);
    EXPECT_TRUE(said(logs(), c.logged)) << c.logged;
  }
}

TEST_F(ClaudeTarballFetchTest, NoRegistryWithAWholeVersionLeavesNothingBehind) {
  server_.on("/gone/" + WRAPPER, Reply::text(404, "Not Found", "{}"));
  const std::vector<NpmRegistry> registries = {{server_.url("/gone"), "gone"},
                                               serve({"/tampered", "2.0.14", "2.0.14", "tampered"})};

  EXPECT_FALSE(fetch_claude_tarballs(reporter_, registries, "x64").has_value());

  const std::vector<std::string> lines = logs();
  EXPECT_TRUE(said(lines, "无法从 gone 读取 Claude Code 的包信息: HTTP 404"));
  EXPECT_TRUE(said(lines, "与 tampered 给出的完整性校验值不符，已删除。"));
  EXPECT_TRUE(download_folder().empty()) << "neither a refused file nor the wrapper without its program stays";
}

TEST(TarballFileName, ScopeAndVersionMakeAPlainName) {
  EXPECT_EQ(tarball_file_name({WRAPPER, "2.0.14", "", ""}), "anthropic-ai-claude-code-2.0.14.tgz");
  EXPECT_EQ(tarball_file_name({"plain", "1.0.0", "", ""}), "plain-1.0.0.tgz");
}

}  // namespace
}  // namespace orvelle::app
