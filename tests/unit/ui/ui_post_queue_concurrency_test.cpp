// Posting closures to the UI thread from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ui/headless/headless_window.h"
#include "ui/post_queue.h"

namespace orvelle::ui {
namespace {

TEST(UiPostQueueConcurrencyTest, ClosuresFromManyThreadsAllRunAndEachThreadsOrderIsKept) {
  constexpr int THREADS = 4;
  constexpr int POSTS = 2000;
  headless::HeadlessWindow hw;
  std::vector<std::pair<int, int>> ran;  // touched on this (the UI) thread only

  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([poster = hw.window().poster(), &ran, t] {
      for (int i = 0; i < POSTS; ++i) poster([&ran, t, i] { ran.emplace_back(t, i); });
    });
  }
  // The UI thread drains while the posters are still at work.
  while (ran.size() < THREADS * POSTS) {
    hw.run_posted();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();

  std::vector<int> next(THREADS, 0);
  for (const auto& [t, i] : ran) {
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
}

TEST(UiPostQueueConcurrencyTest, AThreadThatOutlivesTheWindowPostsIntoNothing) {
  std::atomic<int> woken{0};
  auto queue = std::make_shared<PostQueue>([&woken] { ++woken; });
  Poster poster(queue);
  std::atomic<bool> go{false};
  std::thread late([poster, &go] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) poster([] {});
  });
  poster([] {});
  queue->close();
  const int woken_at_close = woken;
  go = true;
  late.join();
  EXPECT_EQ(woken_at_close, 1);
  EXPECT_EQ(woken, 1) << "no wake-up reaches a closed window";
  EXPECT_TRUE(queue->take_all().empty());
}

}  // namespace
}  // namespace orvelle::ui
