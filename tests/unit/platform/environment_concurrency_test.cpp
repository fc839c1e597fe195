#include "platform/environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/path_text.h"
#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/process.h"

namespace orvelle::platform {
namespace {

// Detection reads the environment on two threads while a PATH update changes it on a
// third; every one of our accesses must stay whole.
TEST(EnvironmentConcurrencyTest, ReadersAndWritersOnSeveralThreads) {
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 400;
  const std::string path = process_path();
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "ORVELLE_CONCURRENT_" + std::to_string(t);
      for (int i = 0; i < ROUNDS; ++i) {
        const std::string value = std::to_string(t) + "-" + std::to_string(i);
        set_env(name, value);
        if (get_env(name) != value) ++mismatches;
        if (expand_env("%" + name + "%") != value) ++mismatches;
        set_process_path(path);
        if (process_path() != path) ++mismatches;
        if (current_environment().count(name) != 1) ++mismatches;
        find_executable_on_path("orvelle-not-there");
      }
      unset_env(name);
    });
  }
  // Children started meanwhile read the whole environment for their own copy.
  test_kit::TempDir dir;
  test_kit::FakeTools tools(dir.path());
  const auto tool = tools.install("node", {.stdout_text = "v20\n"});
  for (int i = 0; i < 3; ++i) {
    const RunResult r = run_and_wait({core::path_to_utf8(tool)});
    EXPECT_TRUE(r.ok()) << r.error;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace orvelle::platform
