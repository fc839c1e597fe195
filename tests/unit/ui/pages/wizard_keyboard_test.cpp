// The wizard from the keyboard alone: the stops Tab visits on every page and where the
// keyboard lands when the page is shown, the arrows on the provider cards, Esc, Enter in the
// last field of a key page, and the keyboard coming back after a connection test.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/focus_order.h"
#include "unit/ui/pages/wizard_fixture.h"

namespace orvelle::ui::pages::testing {
namespace {

// What a person would call the widget: its text, an entry by its placeholder (or text), a
// card by its name.
std::string name_of(const Widget* w) {
  if (!w) return "(none)";
  switch (w->kind()) {
    case WidgetKind::button: return static_cast<const Button*>(w)->text();
    case WidgetKind::check_box: return static_cast<const CheckBox*>(w)->text();
    case WidgetKind::label: return static_cast<const Label*>(w)->text();
    case WidgetKind::entry: {
      const auto* e = static_cast<const Entry*>(w);
      return "[" + (e->placeholder().empty() ? e->text() : e->placeholder()) + "]";
    }
    default:
      if (!w->has_click_handler()) return "frame";
      for (const auto& child : w->children()) {
        if (child->kind() == WidgetKind::label) return "card " + static_cast<const Label&>(*child).text();
      }
      return "frame";
  }
}

class WizardKeyboardTest : public WizardTest {
 public:
  // For the table of pages below, which opens each page from outside the fixture.
  using WizardTest::build;
  using WizardTest::checks;
  using WizardTest::hold_background;
  using WizardTest::hw;
  using WizardTest::latest;
  using WizardTest::providers;
  using WizardTest::wizard;

  std::vector<std::string> stops() {
    std::vector<std::string> names;
    for (Widget* w : focus_order(hw.window().root())) names.push_back(name_of(w));
    return names;
  }
  std::string focused() { return name_of(hw.window().focused()); }
  void show_preset_page() {
    providers = {provider_preset("甲")};
    build();
    wizard->provider_config().set_provider(providers[0]);
    wizard->show_page(PAGE_PROVIDER_CONFIG);
  }
  std::vector<std::string> visible_cards() {
    std::vector<std::string> names;
    for (const auto& p : providers)
      if (wizard->model_select().cards().at(p.name)->is_visible()) names.push_back(p.name);
    return names;
  }
};

struct PageStops {
  const char* page;
  std::function<void(WizardKeyboardTest&)> open;
  std::vector<std::string> stops;
  const char* focused;
};

void PrintTo(const PageStops& c, std::ostream* out) { *out << c.page; }

class WizardPageStopsTest : public WizardKeyboardTest, public ::testing::WithParamInterface<PageStops> {};

TEST_P(WizardPageStopsTest, StopsInReadingOrderAndTheMainActionHasTheKeyboard) {
  GetParam().open(*this);
  EXPECT_EQ(stops(), GetParam().stops);
  EXPECT_EQ(focused(), GetParam().focused);
  EXPECT_FALSE(hw.window().focus_visible()) << "nothing shows until a key is pressed";
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, WizardPageStopsTest,
    ::testing::Values(PageStops{"welcome, all installed: 修复 stays disabled",
                                [](WizardKeyboardTest& t) {
                                  t.build();
                                  t.hw.advance(CHECKS_DELAY_MS);
                                },
                                {"开始安装", "卸载"},
                                "开始安装"},
                      PageStops{"welcome with an update and a missing part",
                                [](WizardKeyboardTest& t) {
                                  t.latest = nlohmann::ordered_json{{"version", "9.9"}};
                                  t.checks["git"] = installed(false);
                                  t.build();
                                  t.hw.advance(CHECKS_DELAY_MS);
                                },
                                {"立即更新", "开始安装", "修复", "卸载"},
                                "开始安装"},
                      PageStops{
                          "uninstall",
                          [](WizardKeyboardTest& t) {
                            t.build();
                            t.wizard->show_page(PAGE_UNINSTALL);
                          },
                          {"Node.js", "Git", "Claude Code", "系统环境变量", "右键菜单", "模型配置", "卸载", "取消"},
                          "Node.js"},
                      PageStops{"installation running, then done",
                                [](WizardKeyboardTest& t) {
                                  t.build();
                                  t.hold_background = true;
                                  t.wizard->show_page(PAGE_INSTALL);
                                  EXPECT_EQ(t.focused(), "frame") << "nothing to press while it runs";
                                  t.wizard->install().on_install_done(true);
                                },
                                {"下一步"},
                                "下一步"},
                      PageStops{"provider cards, more than fit",
                                [](WizardKeyboardTest& t) {
                                  t.providers = {provider_preset("甲"), provider_preset("乙"), provider_preset("丙"),
                                                 provider_preset("丁")};
                                  t.build();
                                  t.wizard->show_page(PAGE_MODEL_SELECT);
                                },
                                {"card 甲", "▲", "card 乙", "card 丙", "▼", "自定义"},
                                "card 甲"},
                      PageStops{"no presets",
                                [](WizardKeyboardTest& t) {
                                  t.build();
                                  t.wizard->show_page(PAGE_MODEL_SELECT);
                                },
                                {"重试", "自定义"},
                                "重试"},
                      PageStops{"preset key page",
                                [](WizardKeyboardTest& t) { t.show_preset_page(); },
                                {"[https://api.jia.example]", "[sk-xxxxxxxxxxxxxxxx]", "[jia-default]", "▶ 高级配置",
                                 "测试连接", "上一步"},
                                "测试连接"},
                      PageStops{"custom key page",
                                [](WizardKeyboardTest& t) {
                                  t.build();
                                  t.wizard->show_page(PAGE_CUSTOM_PROVIDER);
                                },
                                {"[例如：OpenRouter]", "[例如：https://api.example.com]", "[sk-xxxxxxxxxxxxxxxx]",
                                 "[例如：claude-sonnet-4-5]", "▶ 高级配置", "测试连接", "上一步"},
                                "测试连接"},
                      PageStops{"complete",
                                [](WizardKeyboardTest& t) {
                                  t.build();
                                  t.wizard->show_page(PAGE_COMPLETE);
                                },
                                {"完成"},
                                "完成"}));

TEST_F(WizardKeyboardTest, ArrowsMoveAlongTheCardsScrollingTheListAndEnterChoosesOne) {
  providers = {provider_preset("甲"), provider_preset("乙"), provider_preset("丙"), provider_preset("丁"),
               provider_preset("戊")};
  build();
  wizard->show_page(PAGE_MODEL_SELECT);
  ModelSelectPage& page = wizard->model_select();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(hw.press(Key::down));
  EXPECT_EQ(focused(), "card 戊");
  EXPECT_EQ(visible_cards(), (std::vector<std::string>{"丙", "丁", "戊"}));
  EXPECT_TRUE(hw.press(Key::down));
  EXPECT_EQ(focused(), "card 戊") << "the last card stays";
  EXPECT_TRUE(hw.press(Key::left));
  EXPECT_TRUE(hw.press(Key::up));
  EXPECT_TRUE(hw.press(Key::up));
  EXPECT_EQ(focused(), "card 乙");
  EXPECT_EQ(visible_cards(), (std::vector<std::string>{"乙", "丙", "丁"}));

  EXPECT_TRUE(hw.press(Key::enter));
  EXPECT_EQ(page.selected(), "乙");
  EXPECT_TRUE(page.next_button().enabled());
  hw.press(Key::tab, true);
  hw.press(Key::tab, true);
  EXPECT_EQ(focused(), "下一步");
  EXPECT_TRUE(hw.press(Key::space));
  EXPECT_EQ(wizard->current_page(), PAGE_PROVIDER_CONFIG);
  EXPECT_EQ(focused(), "测试连接") << "the new page's main action";
  EXPECT_TRUE(hw.window().focus_visible()) << "still from the keyboard";
}

TEST_F(WizardKeyboardTest, EscLeavesAPageAsItsBackOrCancelDoes) {
  const struct {
    PageId page;
    PageId back_to;
  } cases[] = {
      {PAGE_PROVIDER_CONFIG, PAGE_MODEL_SELECT},
      {PAGE_CUSTOM_PROVIDER, PAGE_MODEL_SELECT},
      {PAGE_UNINSTALL, PAGE_WELCOME},
      {PAGE_UPDATE, PAGE_WELCOME},
      // Pages without a way back keep Esc to themselves.
      {PAGE_WELCOME, PAGE_WELCOME},
      {PAGE_COMPLETE, PAGE_COMPLETE},
  };
  build();
  for (const auto& c : cases) {
    wizard->show_page(c.page);
    EXPECT_EQ(hw.press(Key::escape), c.back_to != c.page) << c.page;
    EXPECT_EQ(wizard->current_page(), c.back_to) << c.page;
  }
}

TEST_F(WizardKeyboardTest, EscFromAFieldOfAKeyPageGoesBackToo) {
  show_preset_page();
  hw.click(wizard->provider_config().api_key_entry());
  EXPECT_TRUE(hw.press(Key::escape));
  EXPECT_EQ(wizard->current_page(), PAGE_MODEL_SELECT);
  EXPECT_EQ(focused(), "card 甲");
}

TEST_F(WizardKeyboardTest, EnterInTheLastFieldShownDoesWhatNextDoesOnceItMayBePressed) {
  show_preset_page();
  ProviderConfigPage& page = wizard->provider_config();
  hw.click(page.default_model_entry());
  EXPECT_FALSE(hw.press(Key::enter)) << "no key yet: 下一步 is disabled";
  EXPECT_EQ(wizard->current_page(), PAGE_PROVIDER_CONFIG);

  hw.click(page.api_key_entry());
  hw.type(page.api_key_entry(), "sk-1");
  EXPECT_FALSE(hw.press(Key::enter)) << "not the last field";
  EXPECT_EQ(wizard->current_page(), PAGE_PROVIDER_CONFIG);

  hw.click(page.advanced_toggle());
  hw.click(page.default_model_entry());
  EXPECT_FALSE(hw.press(Key::enter)) << "with the advanced rows open, Haiku is the last field";
  hw.click(page.haiku_entry());
  EXPECT_TRUE(hw.press(Key::enter));
  EXPECT_EQ(wizard->current_page(), PAGE_COMPLETE);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].api_key, "sk-1");
  EXPECT_EQ(focused(), "完成");
}

TEST_F(WizardKeyboardTest, AConnectionTestFromTheKeyboardHandsTheKeyboardToNextWhenItEnds) {
  show_preset_page();
  ProviderConfigPage& page = wizard->provider_config();
  hw.press(Key::tab, true);
  hw.press(Key::tab, true);
  hw.press(Key::tab, true);
  EXPECT_EQ(hw.window().focused(), &page.api_key_entry());
  hw.type(page.api_key_entry(), "sk-2");
  for (int i = 0; i < 3; ++i) hw.press(Key::tab);
  EXPECT_EQ(focused(), "测试连接");
  EXPECT_TRUE(hw.press(Key::enter));
  EXPECT_EQ(hw.window().focused(), &page.frame()) << "the disabled button lets the keyboard go";
  hw.advance(QUEUE_POLL_MS);
  ASSERT_EQ(connection_tests.size(), 1u);
  EXPECT_EQ(page.result_label().text(), "连接成功！");
  EXPECT_EQ(focused(), "下一步");
}

TEST_F(WizardKeyboardTest, SpaceTicksTheUninstallChoicesAndDisabledButtonsAreSkipped) {
  build();
  wizard->show_page(PAGE_UNINSTALL);
  UninstallPage& page = wizard->uninstall();
  EXPECT_TRUE(hw.press(Key::space));
  EXPECT_FALSE(page.box(app::STEP_NODE).checked());
  hw.press(Key::tab);
  EXPECT_TRUE(hw.press(Key::space));
  EXPECT_FALSE(page.box(app::STEP_GIT).checked());
  EXPECT_FALSE(hw.press(Key::enter)) << "Enter does not tick";
  EXPECT_FALSE(page.box(app::STEP_GIT).checked());

  wizard->show_page(PAGE_WELCOME);
  hw.advance(CHECKS_DELAY_MS);
  WelcomePage& welcome = wizard->welcome();
  ASSERT_FALSE(welcome.repair_button().enabled());
  hw.press(Key::tab);
  EXPECT_EQ(focused(), "卸载") << "from 开始安装 past the disabled 修复";
}

}  // namespace
}  // namespace orvelle::ui::pages::testing
