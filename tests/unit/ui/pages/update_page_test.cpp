// The update page: its progress text, the ready and failed states, a server without a size,
// and cancelling: an abandoned download never shows anything.
#include "ui/pages/update_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/log_capture.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

TEST(UpdateProgressText, PercentTwoBlanksAndMegabytesWithOneDecimal) {
  const struct {
    std::uint64_t downloaded, total;
    const char* text;
  } cases[] = {
      {1572864, 3145728, "50%  (1.5 MB / 3.0 MB)"},
      {0, 10485760, "0%  (0.0 MB / 10.0 MB)"},
      {3145727, 3145728, "99%  (3.0 MB / 3.0 MB)"},
      {4194304, 2097152, "200%  (4.0 MB / 2.0 MB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(update_progress_text(c.downloaded, c.total), c.text);
}

class UpdatePageTest : public WizardTest {
 protected:
  UpdatePage& page() { return wizard->update(); }
  void open_update(nlohmann::ordered_json info = {
                       {"version", "1.3"}, {"download_url", "https://u/x.zip"}, {"sha256", "ab"}}) {
    latest = std::move(info);
    build();
    hw.run_posted();
    hw.click(wizard->welcome().update_button());
  }
};

TEST_F(UpdatePageTest, ProgressThenReadyAndRestart) {
  std::string seen_url, seen_sha;
  download = [&](const std::string& url, const std::string& sha, const app::UpdateProgress& p) {
    seen_url = url;
    seen_sha = sha;
    p(1048576, 2097152);
    return app::StagedUpdate{"Brackwin_new.exe", "cd"};
  };
  hold_background = true;
  open_update();
  EXPECT_EQ(wizard->current_page(), PAGE_UPDATE);
  EXPECT_EQ(page().title().text(), "正在下载更新...");
  EXPECT_EQ(page().status().text(), "正在准备下载...");
  EXPECT_FALSE(page().restart_button().is_visible());
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  EXPECT_EQ(seen_url, "https://u/x.zip");
  EXPECT_EQ(seen_sha, "ab");
  hw.advance(100);
  EXPECT_EQ(page().title().text(), "下载完成！");
  EXPECT_EQ(page().status().text(), "验证完成，点击下方按钮重启软件完成更新");
  EXPECT_EQ(page().status().color(), color(app::SUCCESS));
  EXPECT_DOUBLE_EQ(page().bar().value(), 1.0);
  ASSERT_TRUE(page().restart_button().is_visible());
  hw.click(page().restart_button());
  // The digest of the unpacked executable travels with it to the restart, which checks it again.
  EXPECT_EQ(applied, (std::vector<app::StagedUpdate>{{"Brackwin_new.exe", "cd"}}));
}

TEST_F(UpdatePageTest, ProgressIsShownWhileTheDownloadRuns) {
  hold_background = true;
  download = [&](const std::string&, const std::string&, const app::UpdateProgress& p) -> app::StagedUpdate {
    p(1572864, 3145728);
    throw std::runtime_error("stalled");
  };
  open_update();
  held[0]();
  // Both messages are queued; the first drain shows the failure after the progress.
  hw.advance(100);
  EXPECT_DOUBLE_EQ(page().bar().value(), 0.5);
  EXPECT_EQ(page().title().text(), "下载失败");
}

TEST_F(UpdatePageTest, AServerWithoutSizeKeepsThePreparingTextUntilTheEnd) {
  hold_background = true;
  download = [&](const std::string&, const std::string&, const app::UpdateProgress& p) -> app::StagedUpdate {
    p(65536, 0);
    p(131072, 0);
    throw std::runtime_error("SHA-256 mismatch: expected ab, got cd");
  };
  test_kit::LogCapture log;
  open_update();
  held[0]();
  hw.advance(100);
  EXPECT_DOUBLE_EQ(page().bar().value(), 0);
  EXPECT_EQ(page().title().text(), "下载失败");
  EXPECT_EQ(page().status().text(), "更新下载失败，请检查网络后重试");
  EXPECT_EQ(page().status().color(), color(app::ERROR_COL));
  EXPECT_EQ(log.messages(app::LogLevel::Error),
            (std::vector<std::string>{"download error: SHA-256 mismatch: expected ab, got cd"}));
  EXPECT_FALSE(page().restart_button().is_visible());
}

TEST_F(UpdatePageTest, CancelThenUpdateAgainStartsOverAndTheAbandonedDownloadNeverShows) {
  hold_background = true;
  int calls = 0;
  download = [&](const std::string&, const std::string&, const app::UpdateProgress& p) {
    ++calls;
    if (calls == 1) {
      p(900, 1000);
      return app::StagedUpdate{"old.exe", "01"};
    }
    p(100, 1000);
    return app::StagedUpdate{"new.exe", "02"};
  };
  open_update();
  hw.click(page().cancel_link());
  EXPECT_EQ(wizard->current_page(), PAGE_WELCOME);
  hw.advance(200);  // before the welcome page's checks start, so only downloads are held

  hw.click(wizard->welcome().update_button());
  EXPECT_EQ(page().status().text(), "正在准备下载...");
  ASSERT_EQ(held.size(), 2u);
  held[0]();  // the abandoned download ends only now
  hw.advance(100);
  EXPECT_EQ(page().title().text(), "正在下载更新...");
  EXPECT_EQ(page().status().text(), "正在准备下载...");
  EXPECT_DOUBLE_EQ(page().bar().value(), 0);

  held[1]();
  hw.advance(100);
  EXPECT_EQ(page().title().text(), "下载完成！");
  hw.click(page().restart_button());
  EXPECT_EQ(applied, (std::vector<app::StagedUpdate>{{"new.exe", "02"}}));
}

TEST_F(UpdatePageTest, PollingStopsAfterCancel) {
  hold_background = true;
  open_update();
  hw.click(page().cancel_link());
  held[0]();
  hw.advance(1000);
  EXPECT_EQ(page().title().text(), "正在下载更新...") << "a cancelled download's result is not posted";
}

TEST_F(UpdatePageTest, CompletionPageEndsTheProgram) {
  build();
  wizard->show_page(PAGE_COMPLETE);
  EXPECT_NE(hw.find_text("在任意文件夹上/内单击右键，选择\"从这里启动 Claude Code\"，开动起来！"), nullptr);
  hw.click(*hw.find_text("完成"));
  EXPECT_TRUE(hw.closed());
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
