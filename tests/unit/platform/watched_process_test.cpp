#include "platform/watched_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/process.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_kit::FakeTools;
using test_kit::TempDir;

class WatchedProcessTest : public testing::Test {
 protected:
  // Every line until the end of the output; fails the test if it does not come.
  static std::vector<std::string> all_lines(LineReader& reader) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + 20s;
    std::string line;
    for (;;) {
      const LineStatus s = reader.read_line(line, 200ms);
      if (s == LineStatus::end_of_stream) return lines;
      if (s == LineStatus::line) lines.push_back(line);
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "output did not end";
        return lines;
      }
    }
  }

  TempDir dir_{"watch"};
  FakeTools tools_{dir_ / "bin"};
};

TEST_F(WatchedProcessTest, MergesOutputIntoLinesEndingAtLfCrLfOrLoneCr) {
  const auto tool = tools_.install_script(
      "npm", {"record_env=npm_config_arch", "stdout=a\\nb\\r\\nc\\rd", "sleep_ms=150", "stdout=\\n", "stderr=warn\\n",
              "sleep_ms=150", "stdout=e\\r", "sleep_ms=150", "stdout=\\nlast", "exit=1"});
  TempDir work("\xE7\x94\xA8\xE6\x88\xB7");
  WatchOptions options;
  options.working_directory = work.path();
  options.environment = current_environment();
  (*options.environment)["npm_config_arch"] = "x64";
  WatchedProcess process({core::path_to_utf8(tool), "install", "-g"}, options);

  EXPECT_EQ(all_lines(*process.output()), (std::vector<std::string>{"a", "b", "c", "d", "warn", "e", "last"}));
  ASSERT_TRUE(process.wait(10s));
  EXPECT_FALSE(process.running());
  EXPECT_EQ(process.exit_code(), 1);
  const auto call = tools_.calls("npm").at(0);
  EXPECT_EQ(call.env.at("npm_config_arch"), std::optional<std::string>("x64"));
  EXPECT_TRUE(fs::equivalent(core::utf8_to_path(call.working_directory), work.path()));
}

TEST_F(WatchedProcessTest, ProgressLineEndedByLoneCrArrivesWhileTheChildRuns) {
  const auto tool = tools_.install_script("npm", {"stdout=fetching 50%\\r", "sleep_ms=20000"});
  WatchedProcess process({core::path_to_utf8(tool)});
  std::string line;
  EXPECT_EQ(process.output()->read_line(line, 10s), LineStatus::line);
  EXPECT_EQ(line, "fetching 50%");
  EXPECT_EQ(process.output()->read_line(line, 100ms), LineStatus::no_data_yet);
  EXPECT_TRUE(process.running());
  process.kill();
  EXPECT_TRUE(process.wait(10s));
  EXPECT_EQ(all_lines(*process.output()), std::vector<std::string>{});
}

TEST_F(WatchedProcessTest, ReaderStopsWhenAskedWhileAGrandchildHoldsThePipe) {
  const auto tool = tools_.install("npm", {.stdout_text = "added 3 packages\n", .exit_code = 0, .grandchild_ms = 2000});
  WatchedProcess process({core::path_to_utf8(tool)});
  const auto reader = process.output();
  std::string line;
  ASSERT_EQ(reader->read_line(line, 10s), LineStatus::line);
  EXPECT_EQ(line, "added 3 packages");
  ASSERT_TRUE(process.wait(10s));
  EXPECT_EQ(process.exit_code(), 0);
  // The child has ended, but its helper still holds the pipe: no end of stream.
  EXPECT_EQ(reader->read_line(line, 200ms), LineStatus::no_data_yet);

  // A reader thread blocked on a long read gives up soon after stop().
  LineStatus seen = LineStatus::line;
  std::thread thread([&] { seen = reader->read_line(line, 60s); });
  std::this_thread::sleep_for(100ms);
  const auto asked = Clock::now();
  reader->stop();
  thread.join();
  EXPECT_EQ(seen, LineStatus::end_of_stream);
  EXPECT_LT(Clock::now() - asked, 1s);

  // kill() reaches the helper too, though the child itself is gone.
  process.kill();
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(tools_.grandchild_finished("npm"));
}

TEST_F(WatchedProcessTest, StartFailureIsThrownWithItsKind) {
  try {
    WatchedProcess process({"orvelle-no-such-npm", "install"});
    FAIL() << "started";
  } catch (const ProcessStartError& e) {
    EXPECT_EQ(e.outcome(), RunOutcome::not_found);
  }
}

}  // namespace
}  // namespace orvelle::platform
