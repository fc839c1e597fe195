// The wizard's window: title and size, the banner and its fallback, page switching, and the
// 100 ms drain that hands each worker record to the page shown or drops it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ui/pages/install_page.h"
#include "ui/pages/provider_pages.h"
#include "ui/pages/welcome_page.h"
#include "ui/pages/wizard.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

// The smallest byte string the headless backend reads as a picture: signature and IHDR header.
std::string tiny_png() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  png += std::string("\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 13);
  png += std::string(4, '\0');
  return png;
}

TEST_F(WizardTest, WindowTitleSizeAndBackground) {
  build();
  EXPECT_EQ(hw.window().title(), "Claude Code Orvelle v1.2");
  EXPECT_EQ(hw.window().size(), (Size{640, 500}));
  EXPECT_EQ(*hw.window().root().fill(), color(app::DARK_BG));
  EXPECT_EQ(wizard->content().window_rect(), (Rect{0, 65, 640, 435}));
  EXPECT_EQ(wizard->current_page(), PAGE_WELCOME);
  EXPECT_EQ(*wizard->page(PAGE_WELCOME).frame().fill(), color(app::PANEL_BG));
}

TEST_F(WizardTest, BannerWithoutPictureShowsTheNameAndTheAttribution) {
  build();
  EXPECT_EQ(wizard->banner().window_rect(), (Rect{0, 0, 640, 65}));
  Widget* name = hw.find_text("Claude Code Orvelle");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->rect().x, 20);
  EXPECT_EQ(name->rect().y, 14);
  const auto& last = *wizard->banner().children().back();
  ASSERT_EQ(last.kind(), WidgetKind::label);
  EXPECT_EQ(last.rect().right(), 620) << "attribution's top-right corner 20 px from the right edge";
  EXPECT_EQ(last.rect().y, 20);
}

TEST_F(WizardTest, BannerPictureIsScaledToTheStripWithTheAttributionOnTop) {
  banner_png = tiny_png();
  build();
  const auto& children = wizard->banner().children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->kind(), WidgetKind::image);
  EXPECT_EQ(children[0]->rect(), (Rect{0, 0, 640, 65}));
  EXPECT_EQ(children[1]->kind(), WidgetKind::label);
  EXPECT_EQ(hw.find_text("Claude Code Orvelle"), nullptr);
}

TEST_F(WizardTest, ShowingAPageHidesTheOthersAndCallsOnShowEveryTime) {
  build();
  wizard->show_page(PAGE_MODEL_SELECT);
  wizard->show_page(PAGE_MODEL_SELECT);
  EXPECT_EQ(wizard->model_select().shown_count(), 2);
  EXPECT_TRUE(wizard->page(PAGE_MODEL_SELECT).frame().is_visible());
  EXPECT_FALSE(wizard->page(PAGE_WELCOME).frame().is_visible());
  EXPECT_EQ(wizard->page(PAGE_MODEL_SELECT).frame().window_rect(), (Rect{0, 65, 640, 435}));
}

TEST_F(WizardTest, StartUpBuildsOnlyTheWelcomePageAndAnyOtherComesHiddenWhenFirstNeeded) {
  build();
  EXPECT_EQ(wizard->content().children().size(), 1u);
  // Reached while the welcome page is shown (a record for it, say): built, but not shown.
  Frame& install = wizard->install().frame();
  EXPECT_EQ(wizard->content().children().size(), 2u);
  EXPECT_FALSE(install.is_visible());
  EXPECT_TRUE(wizard->page(PAGE_WELCOME).frame().is_visible());
  EXPECT_EQ(&wizard->install().frame(), &install) << "built once";
}

TEST_F(WizardTest, RecordsReachOnlyThePageTheyAreForWhileItIsShown) {
  build();
  auto& install = wizard->install();
  // Shown: welcome. Everything is dropped, also a "done".
  wizard->q().put(app::DoneMessage{true, std::nullopt});
  wizard->q().put(app::StepMessage{app::STEP_GIT, app::STATUS_RUNNING});
  hw.advance(100);
  EXPECT_EQ(install.title().text(), "");

  // A test result after the key page was left is dropped; on the page it is shown.
  wizard->show_page(PAGE_PROVIDER_CONFIG);
  wizard->q().put(app::CustomTestResultMessage{true, "custom"});
  wizard->q().put(app::TestResultMessage{true, "连接成功"});
  hw.advance(100);
  EXPECT_EQ(wizard->provider_config().result_label().text(), "连接成功");
  EXPECT_EQ(wizard->custom_provider().result_label().text(), "");
  wizard->show_page(PAGE_MODEL_SELECT);
  wizard->q().put(app::TestResultMessage{false, "late"});
  hw.advance(100);
  EXPECT_EQ(wizard->provider_config().result_label().text(), "连接成功");

  wizard->show_page(PAGE_INSTALL);
  struct Case {
    app::WorkerMessage message;
    const char* status;
    double bar;
  };
  const Case cases[] = {
      {app::StepMessage{app::STEP_NODE, app::STATUS_RUNNING}, "执行中...", 0},
      {app::ProgressMessage{app::STEP_NODE, 500, 0}, "执行中...", 0},
      {app::ProgressMessage{app::STEP_NODE, 999, 2000}, "下载中... 49%", 0.49},
      {app::ProgressMessage{app::STEP_NODE, 3000, 2000}, "下载中... 150%", 1.0},
      {app::LogMessage{"ignored", app::LEVEL_INFO}, "下载中... 150%", 1.0},
      {app::TestResultMessage{true, "ignored"}, "下载中... 150%", 1.0},
      {app::DetailMessage{app::STEP_NODE, "v22.1.0"}, "v22.1.0", 1.0},
  };
  for (const Case& c : cases) {
    wizard->q().put(c.message);
    hw.advance(100);
    EXPECT_EQ(install.status().text(), c.status) << app::describe(c.message);
    EXPECT_NEAR(install.bar().value(), c.bar, 1e-9) << app::describe(c.message);
  }
  wizard->q().put(app::DoneMessage{false, std::nullopt});
  hw.advance(100);
  EXPECT_EQ(install.title().text(), "安装完成（部分失败）");
}

TEST_F(WizardTest, ABurstOfRecordsIsHandledInOneTick) {
  build();
  wizard->show_page(PAGE_INSTALL);
  for (int i = 1; i <= 500; ++i) wizard->q().put(app::ProgressMessage{app::STEP_NODE, std::uint64_t(i), 500});
  hw.advance(100);
  EXPECT_EQ(wizard->install().status().text(), "下载中... 100%");
  EXPECT_TRUE(wizard->q().empty());
}

TEST_F(WizardTest, FetchWithoutARecordStillChecksTheNotice) {
  notice = {"春节期间服务调整", "warning"};
  build();
  hw.run_posted();
  EXPECT_FALSE(wizard->welcome().update_banner().is_visible());
  EXPECT_EQ(wizard->welcome().notice_banner().rect().y, 56);
}

TEST_F(WizardTest, TheForcedFlagIsTakenOffTheRecordTheBannerKeeps) {
  build();
  nlohmann::ordered_json record{{"version", "2.0"}, {"download_url", "https://x/u.zip"}, {"_forced", 1}};
  wizard->on_config_ready(record);
  hw.run_posted();
  EXPECT_EQ(wizard->welcome().update_label().text(), "当前版本过旧（最低要求 v2.0），必须更新后才能使用");
  EXPECT_TRUE(record.contains("_forced")) << "the caller's record is not touched";
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
