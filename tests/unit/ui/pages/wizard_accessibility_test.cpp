// The wizard's pages as a screen reader finds them: on each page the controls with their
// roles, names and states; the key never told; and the status texts of the key pages and the
// progress page read out as they change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/accessibility.h"
#include "ui/pages/provider_pages.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// "option" is this file's word for a provider card; the same card read through the system comes
// out as "radio". A role outside the list reads as "?", so it shows in a failed comparison instead
// of stopping the test.
const char* role_word(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::push_button: return "button";
    case AccessibleRole::link: return "link";
    case AccessibleRole::option: return "option";
    case AccessibleRole::check_box: return "check box";
    case AccessibleRole::editable_text: return "field";
    case AccessibleRole::progress_bar: return "progress";
    case AccessibleRole::static_text: return "text";
  }
  return "?";
}

// "role: name = value [states]", the way a tester would note what a reader says.
std::string reading(const AccessibleItem& item) {
  std::string line = std::string(role_word(item.role)) + ": " + item.name;
  // A value that is present but empty still adds " = ", so an empty name field reads "field:
  // 供应商名称: = ". A field without a value, as the key field must be, gets no " = " at all.
  if (item.value) line += " = " + *item.value;
  const AccessibleStates& s = item.states;
  // The words are appended in the order of this table, which the expected lines have to follow.
  // Only the first entry spells out std::pair: the list's type is deduced from it, and the braces
  // after it convert to that type.
  for (auto [on, word] : {std::pair{s.unavailable, "disabled"},
                          {s.checked, "checked"},
                          {s.selected, "selected"},
                          {s.read_only, "read-only"},
                          {s.is_protected, "protected"}}) {
    if (on) line += std::string(" [") + word + "]";
  }
  return line;
}

class WizardAccessibilityTest : public WizardTest {
 protected:
  // The window is asked again on each call, so a result taken before a click or a page change does
  // not follow it.
  std::vector<std::string> page_reading() {
    std::vector<std::string> lines;
    for (const auto& item : accessible_items(hw.window())) lines.push_back(reading(item));
    return lines;
  }
  // What was read out, of `widget` alone when one is given.
  std::vector<std::string> announced(const Widget* widget = nullptr) {
    std::vector<std::string> texts;
    for (const auto& a : hw.announcements()) {
      // With no widget given every text is kept, in the order it was read out; otherwise only
      // those carrying the widget's id.
      if (!widget || a.id == widget->id()) texts.push_back(a.text);
    }
    return texts;
  }
};

TEST_F(WizardAccessibilityTest, EachPageReadsAsItsControlsWithTheirStates) {
  checks["git"] = installed(false);
  providers = {provider_preset("甲站"), provider_preset("乙站")};
  build();
  // The welcome case expects "未找到", the outcome of the git check, so the clock must pass the
  // checks' delay before that page is read.
  hw.advance(CHECKS_DELAY_MS);
  struct PageCase {
    PageId page;
    std::vector<std::string> lines;
  };
  const PageCase cases[] = {
      {PAGE_WELCOME,
       {"text: 欢迎使用 Claude Code Orvelle", "text: git", "text: 未找到", "button: 开始安装", "button: 修复",
        "button: 卸载"}},
      {PAGE_UNINSTALL,
       {"text: 选择要卸载的组件", "check box: Node.js [checked]", "check box: 系统环境变量 [checked]",
        "check box: 模型配置 [checked]", "button: 卸载", "button: 取消"}},
      {PAGE_MODEL_SELECT,
       {"text: 配置模型 API", "option: 甲站 稳定快速", "option: 乙站 稳定快速", "button: 下一步 [disabled]",
        "link: 自定义"}},
      {PAGE_CUSTOM_PROVIDER,
       {"text: 自定义供应商", "text: 供应商名称:", "field: 供应商名称: = ", "field: API_KEY: [protected]",
        "link: ▶ 高级配置", "button: 测试连接", "button: 下一步 [disabled]", "link: 上一步"}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.page);
    wizard->show_page(c.page);
    // Whole lines are compared, but neither their order nor further lines on the page matter: the
    // Git box of the uninstall page is simply not listed.
    EXPECT_THAT(page_reading(), IsSupersetOf(c.lines));
  }
}

TEST_F(WizardAccessibilityTest, ChoicesMadeWithTheMouseChangeWhatIsRead) {
  providers = {provider_preset("甲站"), provider_preset("乙站")};
  build();
  wizard->show_page(PAGE_UNINSTALL);
  hw.click(*hw.find_text("Git"));
  // Since whole lines must match, "check box: Git" also proves that " [checked]" has gone, while
  // Node.js, which was not clicked, keeps it.
  EXPECT_THAT(page_reading(), IsSupersetOf({"check box: Git", "check box: Node.js [checked]"}));

  wizard->show_page(PAGE_MODEL_SELECT);
  hw.click(*wizard->model_select().cards().at("乙站"));
  EXPECT_THAT(page_reading(),
              IsSupersetOf({"option: 甲站 稳定快速", "option: 乙站 稳定快速 [selected]", "button: 下一步"}));
  // Coming back builds the cards anew, with nothing chosen.
  wizard->show_page(PAGE_WELCOME);
  wizard->show_page(PAGE_MODEL_SELECT);
  EXPECT_THAT(page_reading(), IsSupersetOf({"option: 乙站 稳定快速", "button: 下一步 [disabled]"}));
}

TEST_F(WizardAccessibilityTest, TheKeyIsNeverToldWhateverIsTypedOrShown) {
  constexpr const char* KEY = "sk-secret-7f3a";
  providers = {provider_preset("甲站")};
  build();
  for (const PageId page : {PAGE_PROVIDER_CONFIG, PAGE_CUSTOM_PROVIDER}) {
    SCOPED_TRACE(page);
    // The preset page gets its provider before it is shown; the custom page has no preset to take.
    if (page == PAGE_PROVIDER_CONFIG) wizard->provider_config().set_provider(provider_preset("甲站"));
    wizard->show_page(page);
    // The cast is unchecked: a page added to this loop has to derive from KeyPage.
    auto& key_page = static_cast<KeyPage&>(wizard->page(page));
    hw.type(key_page.api_key_entry(), KEY);
    // Opening the advanced part brings further fields onto the page, so the search below covers
    // them too.
    hw.click(key_page.advanced_toggle());
    for (const auto& item : accessible_items(hw.window())) {
      EXPECT_THAT(item.name, Not(HasSubstr("secret")));
      // An item without a value counts as empty here and passes.
      EXPECT_THAT(item.value.value_or(""), Not(HasSubstr("secret")));
    }
    // This keeps the loop above from passing on a page that lacks the key field. The exact line
    // has no " = ", so not even a masked value may be given.
    EXPECT_THAT(page_reading(), Contains("field: API_KEY: [protected]"));
  }
  // The preset page's address is there to read, not to change.
  wizard->show_page(PAGE_PROVIDER_CONFIG);
  // This relies on the loop's first pass, which set the provider and left the advanced part open,
  // hence "▼".
  EXPECT_THAT(page_reading(), IsSupersetOf({"field: BASE_URL: = https://api.jia.example [read-only]",
                                            "field: Opus 模型: = ", "link: ▼ 高级配置"}));
}

TEST_F(WizardAccessibilityTest, TheConnectionTestIsReadOutAsItStartsAndEnds) {
  struct Case {
    app::ConnectionTestResult answer;
    std::string said;
  };
  // A success is read out as its own text; a failure gets "失败: " in front, so "HTTP 401" becomes
  // "失败: HTTP 401".
  const Case cases[] = {{{true, "连接成功！"}, "连接成功！"}, {{false, "HTTP 401"}, "失败: HTTP 401"}};
  // Background work now collects in `held` until the test runs it, which keeps the page in its
  // "测试中..." state for as long as needed.
  hold_background = true;
  build();
  wizard->show_page(PAGE_CUSTOM_PROVIDER);
  auto& page = wizard->custom_provider();
  for (auto [entry, text] : {std::pair{&page.name_entry(), "任意"},
                             {&page.base_url_entry(), "https://x.example"},
                             {&page.api_key_entry(), "sk-1"},
                             {&page.default_model_entry(), "m1"}}) {
    hw.type(*entry, text);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // Each case must count only its own texts, not those of the typing above or of the case
    // before.
    hw.clear_announcements();
    connection_answer = c.answer;
    hw.click(page.test_button());
    // This has to stop the test, because front() on an empty container is undefined.
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    held.clear();
    // The job has left its answer; the page shows it only once the clock reaches the next poll.
    hw.advance(QUEUE_POLL_MS);
    EXPECT_EQ(announced(&page.result_label()), (std::vector<std::string>{"测试中...", c.said}));
    // The button is off while the test runs, and readers hear so.
    EXPECT_EQ(announced(&page.test_button()), (std::vector<std::string>{"测试连接", "测试连接"}));
  }
}

TEST_F(WizardAccessibilityTest, TheProgressPageReadsOutEachStepItsStatusAndTheProgress) {
  steps->failing[app::STEP_GIT] = true;
  steps->reasons[app::STEP_GIT] = "下载失败";
  build();
  hw.click(wizard->welcome().start_button());
  finish_worker();
  // In the order they happened; the bar's value is read as it moves.
  const std::vector<std::string> expected = {"(1/6) 安装 Node.js",
                                             "执行中...",
                                             "v22.1.0",
                                             "100%",
                                             "(2/6) 安装 Git",
                                             "0%",
                                             "执行中...",
                                             "失败",
                                             "下载失败",
                                             "(3/6) 安装 Claude Code",
                                             "50%",
                                             "安装完成（部分失败）"};
  std::vector<std::string> said = announced();
  auto from = said.begin();
  for (const std::string& text : expected) {
    // The search goes on from the last hit, so other texts may lie in between but the order must
    // hold: the second "执行中..." counts only after "0%". It starts on the hit itself, which is
    // harmless only because no two neighbouring expected texts are equal.
    from = std::find(from, said.end(), text);
    ASSERT_NE(from, said.end()) << "\"" << text << "\" not read out in its turn";
  }
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
