// The last page tells the truth: "安装完成" only after an installation without a failed step and
// a provider whose settings were saved; otherwise what failed and what to do about it.
#include "ui/pages/complete_page.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/pages/install_page.h"
#include "ui/pages/provider_key_pages.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

class CompletePageTest : public WizardTest {
 protected:
  CompletePage& page() { return wizard->complete(); }

  void install() {
    hw.click(wizard->welcome().start_button());
    finish_worker();
    hw.click(wizard->install().next_button());
  }
  // A preset from the selection page, the key typed, "下一步".
  void finish_preset(const std::string& base_url) {
    app::ProviderPreset preset;
    preset.name = "甲站";
    preset.base_url = base_url;
    wizard->provider_config().set_provider(preset);
    wizard->show_page(PAGE_PROVIDER_CONFIG);
    hw.type(wizard->provider_config().api_key_entry(), "sk-1");
    hw.click(wizard->provider_config().next_button());
    ASSERT_EQ(wizard->current_page(), PAGE_COMPLETE);
  }
  bool says_ready() {
    return page().title_label().text() == "安装完成" || page().body_label().text().find("已就绪") != std::string::npos;
  }
};

TEST_F(CompletePageTest, AfterASuccessfulInstallationAndASavedProviderItSaysReady) {
  build();
  install();
  finish_preset("https://api.jia.example");
  EXPECT_EQ(page().icon_label().text(), "✓");
  EXPECT_EQ(page().title_label().text(), "安装完成");
  EXPECT_EQ(page().body_label().text(), "Claude Code 已就绪。");
}

TEST_F(CompletePageTest, WhatFailedDecidesWhatThePageSays) {
  const struct {
    const char* name;
    bool step_fails;
    const char* base_url;  // empty: the preset has none, nothing is saved
    const char* title;
    const char* advice;
  } cases[] = {
      {"failed step", true, "https://api.jia.example", "安装未完成", "修复"},
      {"preset without base_url", false, "", "模型配置未保存", "模型配置页"},
      {"both", true, "", "安装未完成", "模型配置页"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps->failing.clear();
    if (c.step_fails) steps->failing[app::STEP_GIT] = true;
    build();
    install();
    finish_preset(c.base_url);
    EXPECT_FALSE(says_ready());
    EXPECT_EQ(page().icon_label().text(), "✗");
    EXPECT_EQ(page().icon_label().color(), color(app::ERROR_COL));
    EXPECT_EQ(page().title_label().text(), c.title);
    EXPECT_NE(page().hint_label().text().find(c.advice), std::string::npos) << page().hint_label().text();
    EXPECT_NE(page().hint_label().text().find("日志文件"), std::string::npos) << "where the log is";
    EXPECT_EQ(page().done_button().text(), "完成");
  }
}

TEST_F(CompletePageTest, ARepairThatSucceedsAfterAFailedInstallationIsReadyAgain) {
  steps->failing[app::STEP_GIT] = true;
  build();
  install();
  steps->failing.clear();
  wizard->show_page(PAGE_INSTALL);
  wizard->install().start_repair(wizard->worker());
  finish_worker();
  hw.click(wizard->install().next_button());
  finish_preset("https://api.jia.example");
  EXPECT_TRUE(says_ready());
}

TEST_F(CompletePageTest, EnvironmentVariablesThatDisagreeWithTheSavedProviderAreShownBelowTheAdvice) {
  environment_conflicts = "Windows 环境变量与所选服务商不一致：ANTHROPIC_API_KEY（用户变量）。";
  build();
  install();
  finish_preset("https://api.jia.example");
  EXPECT_TRUE(says_ready());
  EXPECT_EQ(page().conflicts_label().text(), environment_conflicts);
  EXPECT_EQ(page().conflicts_label().color(), color(app::WARN_COL));
  EXPECT_TRUE(page().conflicts_label().is_visible());
  EXPECT_GT(page().conflicts_label().rect().y, page().hint_label().rect().y + page().hint_label().rect().height - 1);

  // Nothing saved, nothing to compare with.
  build();
  install();
  finish_preset("");
  EXPECT_EQ(page().conflicts_label().text(), "");
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
