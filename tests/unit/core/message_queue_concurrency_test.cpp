// The UI queue under several producers and one consumer that polls without waiting.
#include "core/message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvelle::core {
namespace {

TEST(MessageQueueTest, HandsItemsOutOldestFirstAndNothingWhenEmpty) {
  MessageQueue<std::string> queue;
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.try_get(), std::nullopt);

  queue.put("a");
  queue.put("b");
  queue.put("c");
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.try_get(), "a");
  EXPECT_EQ(queue.take_all(), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.try_get(), std::nullopt);
  EXPECT_TRUE(queue.take_all().empty());
}

TEST(MessageQueueConcurrencyTest, ManyProducersOnePollingConsumerLoseNothingAndKeepEachProducersOrder) {
  constexpr int PRODUCERS = 4;
  constexpr int ITEMS = 5000;
  MessageQueue<std::pair<int, int>> queue;

  std::vector<std::thread> producers;
  for (int p = 0; p < PRODUCERS; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < ITEMS; ++i) queue.put({p, i});
    });
  }

  // The consumer alternates single takes and whole-queue takes, as a poll might.
  std::vector<int> next(PRODUCERS, 0);
  int received = 0;
  bool in_order = true;
  const auto accept = [&](const std::pair<int, int>& item) {
    if (item.second != next[item.first]) in_order = false;
    next[item.first] = item.second + 1;
    ++received;
  };
  for (int round = 0; received < PRODUCERS * ITEMS; ++round) {
    if (round % 2 == 0) {
      if (auto item = queue.try_get()) accept(*item);
    } else {
      for (const auto& item : queue.take_all()) accept(item);
    }
    if (round % 64 == 0) std::this_thread::yield();
  }
  for (auto& t : producers) t.join();

  EXPECT_TRUE(in_order);
  EXPECT_EQ(received, PRODUCERS * ITEMS);
  EXPECT_EQ(next, std::vector<int>(PRODUCERS, ITEMS));
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace orvelle::core
