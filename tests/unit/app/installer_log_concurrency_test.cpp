#include "app/installer_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

TEST(InstallerLogConcurrencyTest, RecordsFromManyThreadsNeverInterleave) {
  test_kit::TempDir dir;
  Logger log;
  log.set_clock_for_testing([] { return platform::LocalTime{2026, 1, 2, 3, 4, 5}; });
  ASSERT_TRUE(log.open_file(dir / "x.log"));

  constexpr int THREADS = 4;
  constexpr int RECORDS = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < RECORDS; ++i) {
        log.info("thread " + std::to_string(t) + " record " + std::to_string(i) + "\nsecond line " +
                 std::string(64, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& th : threads) th.join();
  log.discard();

  const std::string text = test_kit::read_file(dir / "x.log");
  const std::regex record(R"(\[03:04:05\] INFO thread (\d) record (\d+)\r\nsecond line ([a-d])\3{63}\r\n)");
  int count = 0;
  size_t covered = 0;
  std::vector<int> next(THREADS, 0);
  for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it) {
    const int t = std::stoi((*it)[1]);
    EXPECT_EQ((*it)[3].str()[0], 'a' + t);
    EXPECT_EQ(std::stoi((*it)[2]), next[t]++);
    covered += static_cast<size_t>(it->length());
    ++count;
  }
  EXPECT_EQ(count, THREADS * RECORDS);
  EXPECT_EQ(covered, text.size()) << "bytes outside whole records";
}

}  // namespace
}  // namespace orvelle::app
