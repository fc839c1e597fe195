// The key pages' connection test on a real thread of its own: its record reaches the page
// through the UI queue and the window's poll, and a test still running when the whole window is
// gone finishes without touching anything that went with it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "ui/pages/provider_key_pages.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

class KeyPageConcurrencyTest : public WizardTest {
 protected:
  // The test waits for `release` and then answers; `finished` is set once a piece of background
  // work has ended, its record put.
  std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  // Only the connection test gets a thread of its own; other background work (the welcome
  // page's checks) runs in place, so nothing outlives the fixture whose fakes it calls.
  std::shared_ptr<std::atomic<bool>> next_on_thread = std::make_shared<std::atomic<bool>>(false);

  void build_threaded() {
    WizardServices s = services();
    s.run_in_background = [finished = finished, next_on_thread = next_on_thread](std::function<void()> work) {
      if (!next_on_thread->exchange(false)) {
        work();
        return;
      }
      std::thread([work = std::move(work), finished] {
        work();
        finished->store(true);
      }).detach();
    };
    s.test_connection = [gate = release->get_future().share()](const std::string&, const std::string&,
                                                               const std::string&, const std::string&) {
      gate.wait();
      return app::ConnectionTestResult{true, "连接成功！"};
    };
    wizard = build_wizard(hw.window(), std::move(s));
  }

  void start_custom_test() {
    wizard->show_page(PAGE_CUSTOM_PROVIDER);
    auto& page = wizard->custom_provider();
    hw.type(page.base_url_entry(), "https://x.example");
    hw.type(page.api_key_entry(), "sk-1");
    hw.type(page.default_model_entry(), "m");
    next_on_thread->store(true);
    hw.click(page.test_button());
  }

  bool wait_for(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.load();
  }
};

TEST_F(KeyPageConcurrencyTest, TheResultOfATestThreadIsShownByThePoll) {
  build_threaded();
  start_custom_test();
  auto& page = wizard->custom_provider();
  hw.advance(200);
  EXPECT_EQ(page.result_label().text(), "测试中...");
  EXPECT_FALSE(page.test_button().enabled());
  release->set_value();
  // A generous bound that only proves nothing hangs.
  for (int i = 0; i < 2000 && page.result_label().text() == "测试中..."; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hw.advance(100);
  }
  EXPECT_EQ(page.result_label().text(), "连接成功！");
  EXPECT_TRUE(page.test_button().enabled());
}

TEST_F(KeyPageConcurrencyTest, ATestThatOutlivesTheWindowPutsItsRecordOnAQueueThatStillExists) {
  build_threaded();
  start_custom_test();
  wizard.reset();
  release->set_value();
  EXPECT_TRUE(wait_for(*finished));
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
