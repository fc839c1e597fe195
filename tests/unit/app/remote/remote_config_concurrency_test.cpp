// The remote documents are read by the UI thread, the fetch threads and the usage-event threads
// at once. These tests run under ThreadSanitizer as well.
#include "app/remote/remote_config.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/remote/usage_reporter.h"
#include "kit/sealed_service.h"

namespace orvelle::app {
namespace {

using test_kit::Reply;
using test_kit::SealedService;

const std::vector<std::string> PRESET_NAMES = {"甲", "乙"};

std::vector<std::string> preset_names() {
  std::vector<std::string> names;
  for (const auto& preset : get_providers()) names.push_back(preset.name);
  return names;
}

// One document's answer waits until the test lets it go, so the test sees the state while that
// phase is on the network.
class HeldAnswer {
 public:
  HeldAnswer(SealedService& service, const std::string& path, std::string_view document) {
    std::shared_future<void> released = release_.get_future().share();
    auto arrived = std::make_shared<std::promise<void>>();
    arrived_ = arrived->get_future();
    const Reply answer = SealedService::sealed(document);
    service.server().on(path, [released, arrived, answer](const test_kit::RecordedRequest&) {
      arrived->set_value();
      // A bound that only a hung test reaches, so that a failure still ends.
      released.wait_for(std::chrono::minutes(2));
      return answer;
    });
  }
  ~HeldAnswer() { release(); }

  void wait_until_requested() { arrived_.wait(); }
  void release() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  std::future<void> arrived_;
  bool released_ = false;
};

constexpr std::string_view PRESETS = R"({"providers": [{"name": "甲"}, {"name": "乙"}]})";

TEST(RemoteConfigConcurrencyTest, GettersAnswerDuringTrafficAndSeeOnlyWholeStates) {
  SealedService service;
  service.serve_info(R"({"notice": "通知", "notice_level": "warning", "features": {"report_enabled": false}})");
  service.server().on("/report", Reply::text(200, "OK", ""));
  HeldAnswer config(service, "/config.json", PRESETS);

  // Readers check what every caller relies on: each document appears whole and at once, and
  // once there it stays.
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      bool saw_info = false;
      bool saw_presets = false;
      for (int round = 0; !stop; ++round) {
        const bool loading = is_config_loading();
        const auto names = preset_names();
        // The switch is read between two reads of the notice: the info document arrives once and
        // stays, so when both reads agree the switch was read from that same state.
        const Notice notice = get_notice();
        const bool reporting = is_report_enabled();
        const bool settled = get_notice() == notice;
        const bool has_info = notice.text == "通知";
        if (!(has_info ? notice.level == "warning" : notice == Notice{})) ++violations;
        if (settled && reporting == has_info) ++violations;
        if (saw_info && !has_info) ++violations;
        if (!(names.empty() || names == PRESET_NAMES)) ++violations;
        if (saw_presets && (names.empty() || loading)) ++violations;
        saw_info = saw_info || has_info;
        saw_presets = saw_presets || !names.empty();
        if (round < 3) report_event("startup");  // events read the switch on threads of their own
        std::this_thread::yield();
      }
    });
  }

  std::promise<std::optional<nlohmann::ordered_json>> delivered;
  std::atomic<bool> gap_seen{false};
  fetch_info([&](std::optional<nlohmann::ordered_json> latest) {
    // Runs on the fetch thread without the lock: calling the getters here must not deadlock,
    // and the service being reachable means presets are there or on their way.
    if (!is_config_loading() && get_providers().empty()) gap_seen = true;
    delivered.set_value(std::move(latest));
  });

  config.wait_until_requested();
  // Phase 2 is on the network now; the getters still answer at once.
  EXPECT_TRUE(is_config_loading());
  EXPECT_TRUE(get_providers().empty());
  EXPECT_EQ(get_notice(), (Notice{"通知", "warning"}));
  EXPECT_FALSE(is_report_enabled());
  EXPECT_FALSE(delivered.get_future().get());
  EXPECT_FALSE(gap_seen);

  config.release();
  wait_for_remote_fetches();
  stop = true;
  for (auto& reader : readers) reader.join();
  wait_for_usage_events_for_testing();

  EXPECT_EQ(violations, 0);
  EXPECT_FALSE(is_config_loading());
  EXPECT_EQ(preset_names(), PRESET_NAMES);
}

// The provider page asks while the first document is still on its way: the presets are not
// known to be missing yet.
TEST(RemoteConfigConcurrencyTest, AFetchCountsAsLoadingFromItsStartUntilItsPresetsAreIn) {
  SealedService service;
  HeldAnswer info(service, "/info.json", R"({"notice": ""})");
  service.serve_config(PRESETS);

  fetch_info([](std::optional<nlohmann::ordered_json>) {});
  EXPECT_TRUE(is_config_loading()) << "from the call on";
  info.wait_until_requested();
  EXPECT_TRUE(is_config_loading());
  EXPECT_TRUE(get_providers().empty());

  info.release();
  wait_for_remote_fetches();
  EXPECT_FALSE(is_config_loading());
  EXPECT_EQ(preset_names(), PRESET_NAMES);
}

// "重试" after a failure asks again, within the first fetch's limits: the whole fetch when the
// information document never came, the presets alone when it did. A retry while a fetch is under
// way adds no request.
TEST(RemoteConfigConcurrencyTest, RetryAsksTheServiceAgainForWhatFailed) {
  struct Case {
    const char* what;
    bool info_at_first;
    std::size_t info_requests;
    std::size_t config_requests;
  };
  const Case cases[] = {{"the information document failed", false, 2, 1}, {"the presets failed", true, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealedService service;
    if (c.info_at_first) service.serve_info(R"({"notice": ""})");
    service.fetch_and_wait();
    ASSERT_TRUE(get_providers().empty());
    ASSERT_FALSE(is_config_loading());

    service.serve_info(R"({"notice": ""})");
    HeldAnswer config(service, "/config.json", PRESETS);
    retry_config_fetch();
    EXPECT_TRUE(is_config_loading());
    config.wait_until_requested();
    retry_config_fetch();
    EXPECT_TRUE(is_config_loading());
    config.release();
    wait_for_remote_fetches();

    EXPECT_FALSE(is_config_loading());
    EXPECT_EQ(preset_names(), PRESET_NAMES);
    EXPECT_EQ(service.server().request_count("/info.json"), c.info_requests);
    EXPECT_EQ(service.server().request_count("/config.json"), c.config_requests);
  }
}

}  // namespace
}  // namespace orvelle::app
