#include "app/remote/crypto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/remote/sealing.h"
#include "app/startup/resources.h"
#include "kit/dev_keys.h"
#include "kit/temp_dir.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;

// Threads open payloads while the key file is still missing; it appears part-way. Every
// answer is either nothing (before) or the whole document, and all threads get there.
TEST(CryptoConcurrencyTest, KeyCacheFilledOnceWhileThreadsRace) {
  reset_key_cache_for_testing();
  test_kit::TempDir resources("keys");
  set_packaged_resources_directory_for_testing(resources.path());
  const SealingKeys keys = test_kit::development_sealing_keys();
  const std::string document = R"({"providers": []})";
  const nlohmann::ordered_json payload = seal_payload(document, keys);

  constexpr int THREADS = 8;
  std::atomic<int> wrong{0};
  std::atomic<int> opened{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      int successes = 0;
      while (successes < 20 && std::chrono::steady_clock::now() < give_up) {
        const std::optional<std::string> result = verify_and_decrypt(payload);
        if (!result) {
          ++refused;
        } else if (*result == document) {
          ++successes;
        } else {
          ++wrong;
        }
      }
      opened += successes;
    });
  }
  while (refused.load() < THREADS) std::this_thread::yield();
  const fs::path key_file = packaged_resource_path(KEY_FILE_RESOURCE);
  fs::create_directories(key_file.parent_path());
  const fs::path partial = resources / "partial.json";
  test_kit::write_file(partial, public_key_file_text(public_keys_of(keys)));
  fs::rename(partial, key_file);  // appears whole, never half-written
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(opened.load(), THREADS * 20);

  set_packaged_resources_directory_for_testing({});
  reset_key_cache_for_testing();
}

}  // namespace
}  // namespace orvelle::app
