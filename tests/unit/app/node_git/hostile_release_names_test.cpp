// A hostile mirror names the download's file through its release index or release document.
// Whatever it names, the Node.js and Git steps create, change and delete files only inside the
// temporary folder, whether the download is then served (slowly) or refused: natively and under
// Wine, with the real signature check (which refuses the served bytes, so nothing is run).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/engine/worker_message.h"
#include "app/node_git/node_git_steps.h"
#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/loopback_download_hosts.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test_kit::LoopbackServer;
using test_kit::Reply;
using test_kit::ScopedEnv;
using test_kit::TempDir;

enum class Component { node, git };

struct HostileName {
  const char* what;
  Component component;
  std::string value;  // the index's "version" or the asset's "name"
};

// Each climbs from the temporary folder ("tmp") to the planted document beside it, or to a new
// file there; a NUL cuts the name where file calls read it, so the suffix added to a version, or
// required of an asset name, falls away. Backslashes climb on Windows only.
const HostileName HOSTILE_NAMES[] = {
    {"version overwriting a document", Component::node, "v/../../outside/canary.docx\0"s},
    {"release number, then a climb", Component::node, "v20.1.0/../../outside/canary.docx\0"s},
    {"version making a new file beside the document", Component::node, "v/../../outside/new"},
    {"release number and a parent folder", Component::node, "v20.1.0/.."},
    {"version climbing with backslashes", Component::node, "v\\..\\..\\outside\\canary.docx\0"s},
    {"asset name overwriting a document", Component::git, "Git-/../../outside/canary.docx\0-64-bit.exe"s},
    {"asset name making a new file beside the document", Component::git, "Git-/../../outside/planted-64-bit.exe"},
    {"asset name climbing with backslashes", Component::git, "Git-2.47.1\\..\\..\\outside\\canary.docx\0-64-bit.exe"s},
};

// How the download itself is answered, whatever its address.
enum class Served { trickled_200, refused_404 };

// Every file and folder below `root`, except inside `skipped`, with the bytes of each file.
std::map<std::string, std::string> tree_below(const fs::path& root, const fs::path& skipped) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skipped) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = fs::relative(it->path(), root).generic_string();
    tree[name] = it->is_directory() ? "(folder)" : test_kit::read_file(it->path());
  }
  return tree;
}

class HostileReleaseNamesTest : public ::testing::TestWithParam<Served> {
 protected:
  HostileReleaseNamesTest() {
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "outside");
    test_kit::write_file(root_ / "outside" / "canary.docx", "the user's own document");
    Reply download = Reply::text(404, "Not Found", "no such file");
    if (GetParam() == Served::trickled_200) {
      download = Reply::text(200, "OK", std::string(64 * 1024, 'M'));
      download.trickle_bytes = 16 * 1024;
      download.trickle_interval = 20ms;
    }
    server_.on_unscripted(download);
  }

  Endpoints endpoints() const { return test_kit::loopback_download_endpoints(server_); }
  InstallStepOptions options() const { return test_kit::short_install_options(server_); }

  // Serves the hostile value where the component's resolver reads it, runs the step and returns
  // its log lines.
  std::vector<std::string> install_with(const HostileName& hostile) {
    if (hostile.component == Component::node) {
      const nlohmann::json entry = {{"version", hostile.value}, {"lts", "Jod"}, {"files", {"win-x64-msi"}}};
      server_.on("/cn/mirrors/node/index.json", Reply::text(200, "OK", nlohmann::json::array({entry}).dump()));
      EXPECT_FALSE(install_node(reporter_, endpoints(), options()));
    } else {
      const nlohmann::json asset = {{"name", hostile.value}, {"browser_download_url", server_.url("/gh/dl")}};
      server_.on("/api/repos/git-for-windows/git/releases/latest",
                 Reply::text(200, "OK", nlohmann::json({{"assets", {asset}}}).dump()));
      EXPECT_FALSE(install_git(reporter_, endpoints(), options()));
    }
    std::vector<std::string> lines;
    for (const WorkerMessage& message : queue_.take_all()) {
      if (const auto* log = std::get_if<LogMessage>(&message)) lines.push_back(log->msg);
    }
    return lines;
  }

  TempDir root_{"hostile"};
  // Nothing is installed already: no node or git on the PATH or in the program folder.
  ScopedEnv path_{"PATH", (root_ / "bin").utf8()};
  ScopedEnv system_{"ORVELLE_TEST_SYSTEM_DIRECTORY", (root_ / "bin").utf8()};
  ScopedEnv program_files_{"ProgramFiles", (root_ / "pf").utf8()};
  ScopedEnv tmp_{"TMP", (root_ / "tmp").utf8()};
  ScopedEnv temp_{"TEMP", (root_ / "tmp").utf8()};
  ScopedEnv tmpdir_{"TMPDIR", (root_ / "tmp").utf8()};
  LoopbackServer server_;
  UiQueue queue_;
  WorkerReporter reporter_{queue_};
};

TEST_P(HostileReleaseNamesTest, NoFileOutsideTheTemporaryFolderIsTouchedAndTheFixedReleaseIsUsed) {
  const auto before = tree_below(root_.path(), root_ / "tmp");

  for (const HostileName& hostile : HOSTILE_NAMES) {
    SCOPED_TRACE(hostile.what);
    const std::size_t asked_before = server_.requests().size();

    const std::vector<std::string> lines = install_with(hostile);

    EXPECT_EQ(tree_below(root_.path(), root_ / "tmp"), before);
    const bool node = hostile.component == Component::node;
    const std::string fallback_start =
        node ? "无法解析最新 Node.js LTS (refused Node.js version " : "无法解析最新 Git 版本 (refused Git asset name ";
    const std::string fixed = node ? NODE_FILENAME : GIT_FILENAME;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with(fallback_start)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("，使用备用版本 " + fixed + "。")) << lines[0];
    // Only the fixed release's file was asked for after the document.
    const auto requests = server_.requests();
    ASSERT_GT(requests.size(), asked_before + 1);
    for (std::size_t i = asked_before + 1; i < requests.size(); ++i) {
      EXPECT_TRUE(requests[i].path.ends_with("/" + fixed)) << requests[i].target;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Downloads, HostileReleaseNamesTest,
                         ::testing::Values(Served::trickled_200, Served::refused_404),
                         [](const ::testing::TestParamInfo<Served>& info) {
                           return info.param == Served::trickled_200 ? std::string("Trickled200")
                                                                     : std::string("Refused404");
                         });

}  // namespace
}  // namespace orvelle::app
