// The progress page: titles and numbering, the bar, the status line, the summary rows in their
// fixed slots, and the end of a run, driven by record sequences and by the worker itself.
#include "ui/pages/install_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/installer_log.h"
#include "core/path_text.h"
#include "kit/log_capture.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

class InstallPageTest : public WizardTest {
 protected:
  InstallPage& page() { return wizard->install(); }
  // Slots (y) of the rows now shown, in STEP_ORDER.
  std::vector<int> shown_slots() {
    std::vector<int> ys;
    for (const auto& row : page().summary_rows())
      if (row.frame->is_visible()) ys.push_back(row.frame->rect().y);
    return ys;
  }
  const InstallPage::SummaryRow& row(app::StepId step) {
    for (const auto& r : page().summary_rows())
      if (r.step == step) return r;
    throw std::runtime_error("no row");
  }
};

TEST_F(InstallPageTest, FullInstallationOnAMachineWithEverythingShowsFiveTicksAndLeadsOn) {
  build();
  hw.click(wizard->welcome().start_button());
  EXPECT_EQ(page().title().text(), "(1/6) 安装 Node.js");
  EXPECT_EQ(page().status().text(), "准备中...");
  finish_worker();
  EXPECT_EQ(page().title().text(), "安装完成");
  EXPECT_EQ(shown_slots(), (std::vector<int>{0, 32, 64, 96, 128}));
  EXPECT_EQ(row(app::STEP_NODE).detail->text(), "v22.1.0");
  EXPECT_EQ(row(app::STEP_MENU).detail->text(), "已安装");
  EXPECT_EQ(row(app::STEP_GIT).icon->text(), "✓");
  EXPECT_FALSE(page().bar().is_visible());
  ASSERT_TRUE(page().next_button().is_visible());
  EXPECT_EQ(page().next_button().text(), "下一步");
  hw.click(page().next_button());
  EXPECT_EQ(wizard->current_page(), PAGE_MODEL_SELECT);
}

TEST_F(InstallPageTest, AnInstallationWithFailuresStillLeadsToTheProviderSelection) {
  steps->failing[app::STEP_GIT] = true;
  build();
  hw.click(wizard->welcome().start_button());
  finish_worker();
  EXPECT_EQ(page().title().text(), "安装完成（部分失败）");
  EXPECT_EQ(row(app::STEP_GIT).icon->text(), "✗");
  EXPECT_EQ(row(app::STEP_GIT).icon->color(), color(app::ERROR_COL));
  EXPECT_EQ(row(app::STEP_GIT).detail->text(), "失败") << "not the detail it showed while running";
  hw.click(page().next_button());
  EXPECT_EQ(wizard->current_page(), PAGE_MODEL_SELECT);
}

// Each failed row says why, the page says where the log is and offers the repair, which runs
// the failed steps again; a repair that succeeds takes the offer away.
TEST_F(InstallPageTest, AFailedInstallationShowsEachReasonTheLogFileAndARepairOffer) {
  steps->failing[app::STEP_GIT] = true;
  steps->reasons[app::STEP_GIT] = "无法连接下载源，请检查网络";
  steps->failing[app::STEP_CLAUDE] = true;
  steps->reasons[app::STEP_CLAUDE] = "npm 安装出错，详见日志";
  test_kit::LogCapture log;
  build();
  hw.click(wizard->welcome().start_button());
  EXPECT_FALSE(page().retry_button().is_visible());
  finish_worker();

  EXPECT_EQ(row(app::STEP_GIT).detail->text(), "无法连接下载源，请检查网络");
  EXPECT_EQ(row(app::STEP_CLAUDE).detail->text(), "npm 安装出错，详见日志");
  EXPECT_EQ(row(app::STEP_NODE).detail->text(), "v22.1.0");
  ASSERT_TRUE(page().log_place().is_visible());
  EXPECT_EQ(page().log_place().text(), "日志文件：" + core::path_to_utf8(app::installer_log().file_path()));
  ASSERT_TRUE(page().retry_button().is_visible());
  EXPECT_EQ(page().retry_button().text(), "重试失败的步骤");
  ASSERT_TRUE(page().next_button().is_visible());
  EXPECT_LT(page().retry_button().rect().x, page().next_button().rect().x);
  EXPECT_GT(page().retry_button().rect().y, page().log_place().rect().y);

  steps->failing.clear();
  hw.click(page().retry_button());
  EXPECT_EQ(wizard->current_page(), PAGE_INSTALL);
  EXPECT_EQ(page().title().text(), "修复中...");
  EXPECT_FALSE(page().retry_button().is_visible());
  finish_worker();
  EXPECT_EQ(page().title().text(), "安装完成");
  EXPECT_EQ(shown_slots(), (std::vector<int>{32})) << "the repair ran the Git step, the one its check finds missing";
  EXPECT_FALSE(page().retry_button().is_visible());
  EXPECT_FALSE(page().log_place().is_visible());
  EXPECT_TRUE(page().next_button().is_visible());
}

TEST_F(InstallPageTest, WithoutALogFileThePageSaysHowToTurnItOn) {
  steps->failing[app::STEP_MENU] = true;
  build();
  hw.click(wizard->welcome().start_button());
  finish_worker();
  ASSERT_FALSE(app::installer_log().writes_file());
  EXPECT_EQ(page().log_place().text(),
            "未开启日志：在本程序所在文件夹的 config.ini 中写入 logging=1 并重新运行，可记录详细原因。");
}

TEST_F(InstallPageTest, RepairWithOnlyGitMissingKeepsTheFullNumberingAndTheGitSlot) {
  checks["git"] = installed(false);
  build();
  hw.advance(CHECKS_DELAY_MS);
  hw.click(wizard->welcome().repair_button());
  EXPECT_EQ(page().title().text(), "修复中...");
  page().set_step_status(app::STEP_GIT, app::STATUS_RUNNING);
  EXPECT_EQ(page().title().text(), "(2/6) 安装 Git");
  finish_worker();
  EXPECT_EQ(shown_slots(), (std::vector<int>{32}));
  EXPECT_EQ(page().title().text(), "安装完成");
}

struct Record {
  app::StepId step;
  std::optional<app::StepStatus> status;  // none: a detail record with `text`
  const char* text;
};

struct Expect {
  const char* title;
  const char* status;
  double bar;
};

TEST_F(InstallPageTest, UninstallTitlesCountTheRunningStepsIncludingTheModel) {
  build();
  wizard->show_page(PAGE_INSTALL);
  hw.advance(1);
  // The scripted sequence the worker sends for Claude Code, Node.js and the model configuration.
  page().start_uninstall(wizard->worker(), {app::STEP_CLAUDE, app::STEP_NODE, app::STEP_MODEL});
  EXPECT_EQ(page().title().text(), "卸载中...");
  const std::pair<Record, Expect> sequence[] = {
      {{app::STEP_CLAUDE, app::STATUS_RUNNING, ""}, {"(1/3) 卸载 Claude Code", "执行中...", 0.5}},
      {{app::STEP_CLAUDE, std::nullopt, "已卸载"}, {"(1/3) 卸载 Claude Code", "已卸载", 0.5}},
      {{app::STEP_CLAUDE, app::STEP_STATUS_PENDING, ""}, {"(1/3) 卸载 Claude Code", "已卸载", 0.5}},
      {{app::STEP_NODE, app::STATUS_RUNNING, ""}, {"(2/3) 卸载 Node.js", "执行中...", 0.5}},
      {{app::STEP_NODE, app::STEP_STATUS_PENDING, ""}, {"(2/3) 卸载 Node.js", "执行中...", 0.5}},
      {{app::STEP_MODEL, app::STATUS_RUNNING, ""}, {"(2/3) 卸载 Node.js", "处理中...", 0.5}},
      {{app::STEP_MODEL, app::STEP_STATUS_PENDING, ""}, {"(2/3) 卸载 Node.js", "模型配置已移除", 0.5}},
  };
  for (const auto& [record, expect] : sequence) {
    if (record.status) {
      page().set_step_status(record.step, *record.status);
    } else {
      page().set_step_detail(record.step, record.text);
    }
    EXPECT_EQ(page().title().text(), expect.title);
    EXPECT_EQ(page().status().text(), expect.status);
    EXPECT_DOUBLE_EQ(page().bar().value(), expect.bar);
  }
  EXPECT_EQ(shown_slots(), (std::vector<int>{0, 64})) << "Node.js and Claude Code in their own slots";
  EXPECT_EQ(row(app::STEP_CLAUDE).detail->text(), "已移除") << "pending does not use the cached detail";
  finish_worker();
}

// A failed step sends its reason after its "error"; what it showed while running never stays on
// the failed row.
TEST_F(InstallPageTest, RowShowsTheLastDetailAndAFailedRowNoneFromBeforeItsFailure) {
  build();
  wizard->show_page(PAGE_INSTALL);
  page().start_installation(wizard->worker());
  finish_worker();
  // A row already shown takes a new detail at once.
  page().set_step_detail(app::STEP_PATH, "已配置 2 条");
  EXPECT_EQ(row(app::STEP_PATH).detail->text(), "已配置 2 条");
  page().set_step_status(app::STEP_PATH, app::STATUS_ERROR);
  EXPECT_EQ(row(app::STEP_PATH).detail->text(), "失败");
  EXPECT_EQ(row(app::STEP_PATH).icon->text(), "✗");
  EXPECT_EQ(page().status().text(), "");
  page().set_step_detail(app::STEP_PATH, "写入失败");
  EXPECT_EQ(row(app::STEP_PATH).detail->text(), "写入失败");
  // A row still hidden keeps the detail until its step ends: a success shows the last one, a
  // failure shows none of them until its reason comes.
  page().start_repair(wizard->worker());
  page().set_step_detail(app::STEP_NODE, "v22.1.0 下载中...");
  page().set_step_detail(app::STEP_NODE, "v22.1.0");
  page().set_step_detail(app::STEP_GIT, "v2.44.0 下载中...");
  EXPECT_FALSE(row(app::STEP_GIT).frame->is_visible());
  page().set_step_status(app::STEP_NODE, app::STATUS_OK);
  EXPECT_EQ(row(app::STEP_NODE).detail->text(), "v22.1.0");
  page().set_step_status(app::STEP_GIT, app::STATUS_ERROR);
  EXPECT_EQ(row(app::STEP_GIT).detail->text(), "失败");
  page().set_step_detail(app::STEP_GIT, "无法连接下载源，请检查网络");
  EXPECT_EQ(row(app::STEP_GIT).detail->text(), "无法连接下载源，请检查网络");
  page().set_step_detail(app::STEP_MODEL, "只改状态行");
  EXPECT_EQ(page().status().text(), "只改状态行");
}

TEST_F(InstallPageTest, UninstallEndsWithDoneWhichClosesTheProgram) {
  build();
  wizard->show_page(PAGE_UNINSTALL);
  hw.click(wizard->uninstall().confirm_button());
  EXPECT_EQ(wizard->current_page(), PAGE_INSTALL);
  finish_worker();
  EXPECT_EQ(page().title().text(), "卸载完成");
  EXPECT_EQ(page().next_button().text(), "完成");
  EXPECT_EQ(shown_slots(), (std::vector<int>{0, 32, 64, 96, 128}));
  EXPECT_EQ(page().status().text(), "");
  hw.click(page().next_button());
  EXPECT_TRUE(hw.closed());
}

TEST_F(InstallPageTest, UninstallPageWithEveryBoxClearedDoesNothingAndCancelKeepsTheTicks) {
  build();
  wizard->show_page(PAGE_UNINSTALL);
  auto& un = wizard->uninstall();
  for (const app::StepId step :
       {app::STEP_NODE, app::STEP_GIT, app::STEP_CLAUDE, app::STEP_PATH, app::STEP_MENU, app::STEP_MODEL}) {
    hw.click(un.box(step));
  }
  hw.click(un.confirm_button());
  EXPECT_EQ(wizard->current_page(), PAGE_UNINSTALL);
  EXPECT_FALSE(wizard->worker().is_running());
  hw.click(un.box(app::STEP_GIT));
  hw.click(un.cancel_button());
  EXPECT_EQ(wizard->current_page(), PAGE_WELCOME);
  wizard->show_page(PAGE_UNINSTALL);
  EXPECT_TRUE(un.box(app::STEP_GIT).checked());
  EXPECT_FALSE(un.box(app::STEP_NODE).checked());
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
