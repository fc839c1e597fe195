// How the widget tree reads for assistive technology: which widgets become items and with
// what role, name, value and states; which changes are read out; and the default action that
// clicks through the window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/accessibility.h"
#include "ui/headless/headless_window.h"

namespace orvelle::ui {
namespace {

class AccessibilityTest : public ::testing::Test {
 protected:
  Window& window() { return hw.window(); }
  Frame& root() { return window().root(); }

  std::optional<AccessibleItem> item_of(const Widget& w) {
    for (auto& item : accessible_items(window())) {
      if (item.widget == &w) return item;
    }
    return std::nullopt;
  }

  headless::HeadlessWindow hw;
};

AccessibleStates states(std::initializer_list<bool AccessibleStates::*> on) {
  AccessibleStates s;
  for (auto flag : on) s.*flag = true;
  return s;
}

TEST_F(AccessibilityTest, EachKindOfControlHasItsRoleNameValueAndStates) {
  using S = AccessibleStates;
  auto& button = root().add<Button>().text("下一步").enabled(false);
  button.place({.x = 10, .y = 10});
  auto& box = root().add<CheckBox>().text("Git").checked(true);
  box.place({.x = 10, .y = 50});
  auto& link = root().add<Label>().text("上一步");
  link.on_click([] {});
  link.place({.x = 10, .y = 90});
  auto& key = root().add<Entry>().placeholder("sk-xxxx").mask('*').text("sk-secret");
  key.set_accessible_name("API_KEY:");
  key.place({.x = 200, .y = 10});
  auto& url =
      root().add<Entry>().placeholder("例如：https://api.example.com").text("https://a.example").read_only(true);
  url.place({.x = 200, .y = 50});
  auto& bar = root().add<ProgressBar>().value(0.426);
  bar.place({.x = 200, .y = 90});
  auto& status = root().add<Label>().text("测试中...").live(true);
  status.place({.x = 200, .y = 130});

  struct Case {
    const Widget* widget;
    AccessibleRole role;
    std::string name;
    std::optional<std::string> value;
    AccessibleStates states;
  };
  const Case cases[] = {
      {&button, AccessibleRole::push_button, "下一步", std::nullopt, states({&S::focusable, &S::unavailable})},
      {&box, AccessibleRole::check_box, "Git", std::nullopt, states({&S::focusable, &S::checked})},
      {&link, AccessibleRole::link, "上一步", std::nullopt, states({&S::focusable})},
      // The caption names the field; the masked key is never told.
      {&key, AccessibleRole::editable_text, "API_KEY:", std::nullopt, states({&S::focusable, &S::is_protected})},
      // Without a caption, what it asks for names it.
      {&url, AccessibleRole::editable_text, "例如：https://api.example.com", "https://a.example",
       states({&S::focusable, &S::read_only})},
      {&bar, AccessibleRole::progress_bar, "", "43%", states({&S::live})},
      {&status, AccessibleRole::static_text, "测试中...", std::nullopt, states({&S::live})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = item_of(*c.widget);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->role, c.role);
    EXPECT_EQ(item->name, c.name);
    EXPECT_EQ(item->value, c.value);
    EXPECT_EQ(item->states, c.states);
    EXPECT_EQ(item->id, c.widget->id());
    EXPECT_EQ(item->rect, c.widget->window_rect());
  }
}

TEST_F(AccessibilityTest, AClickableFrameIsOneOptionNamedByItsTextsAndPlainFramesImagesAndHiddenWidgetsAreNotRead) {
  auto& card = root().add<Frame>();
  card.set_size(300, 60);
  card.place({.x = 10, .y = 10});
  card.add<Label>().text("甲站").place({.x = 20, .y = 6});
  card.add<Label>().text("稳定快速").place({.x = 20, .y = 30});
  card.on_click([] {});
  auto& group = root().add<Frame>();
  group.set_size(300, 60);
  group.place({.x = 10, .y = 100});
  auto& inside = group.add<Label>().text("说明");
  inside.place({});
  root().add<Label>().place({.x = 10, .y = 200});  // empty
  root().add<Image>().place({.x = 10, .y = 240});
  auto& hidden = root().add<Button>().text("重试");
  hidden.place({.x = 10, .y = 280});
  hidden.hide();
  card.set_selected(true);

  const auto items = accessible_items(window());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].widget, &card);
  EXPECT_EQ(items[0].role, AccessibleRole::option);
  EXPECT_EQ(items[0].name, "甲站 稳定快速");
  EXPECT_TRUE(items[0].states.selected);
  EXPECT_TRUE(items[0].states.focusable);
  EXPECT_EQ(items[1].widget, &inside);  // a plain frame's content is read on its own
}

TEST_F(AccessibilityTest, IdsStayWithTheirWidgetAndAreNeverShared) {
  auto& a = root().add<Button>().text("甲");
  a.place({});
  const std::uint32_t first = a.id();
  auto& b = root().add<Button>().text("乙");
  b.place({.y = 40});
  a.destroy();
  auto& c = root().add<Button>().text("丙");
  c.place({.y = 80});
  EXPECT_GT(first, 0u);
  EXPECT_NE(b.id(), first);
  EXPECT_NE(c.id(), first);
  EXPECT_NE(c.id(), b.id());
  ASSERT_TRUE(find_accessible_item(window(), b.id()));
  EXPECT_EQ(find_accessible_item(window(), b.id())->name, "乙");
  EXPECT_FALSE(find_accessible_item(window(), first));
}

TEST_F(AccessibilityTest, ALiveLabelAndAProgressBarAreReadOutWhenTheyChangeWhileVisible) {
  using A = headless::HeadlessWindow::Announcement;
  auto& status = root().add<Label>().live(true);
  status.place({});
  auto& plain = root().add<Label>().text("标题");
  plain.place({.y = 30});
  auto& bar = root().add<ProgressBar>();
  bar.place({.y = 60});
  auto& hidden = root().add<Label>().live(true);

  status.text("测试中...");
  status.text("测试中...");  // unchanged: nothing new to say
  plain.text("另一个标题");
  bar.value(0.5);
  bar.value(0.501);  // the same whole percent
  bar.value(1);
  hidden.text("看不见");
  status.text("连接成功！");
  EXPECT_EQ(
      hw.announcements(),
      (std::vector<A>{{status.id(), "测试中..."}, {bar.id(), "50%"}, {bar.id(), "100%"}, {status.id(), "连接成功！"}}));
}

TEST_F(AccessibilityTest, AControlWhoseStateChangesIsAnnouncedByName) {
  using A = headless::HeadlessWindow::Announcement;
  auto& next = root().add<Button>().text("下一步").enabled(false);
  next.place({});
  auto& box = root().add<CheckBox>().text("Git").checked(true);
  box.place({.y = 40});
  auto& card = root().add<Frame>();
  card.set_size(100, 40);
  card.place({.y = 80});
  card.add<Label>().text("甲站").place({});
  card.on_click([] {});
  hw.clear_announcements();

  next.enabled(false);  // no change
  next.enabled(true);
  hw.click(box);
  box.checked(false);  // already so
  card.set_selected(true);
  card.set_selected(true);
  EXPECT_EQ(hw.announcements(), (std::vector<A>{{next.id(), "下一步"}, {box.id(), "Git"}, {card.id(), "甲站"}}));
}

TEST_F(AccessibilityTest, TheDefaultActionClicksLaterAndNotADisabledControl) {
  int pressed = 0, clicked = 0;
  auto& button = root().add<Button>().text("开始安装").command([&] { ++pressed; });
  button.place({});
  auto& disabled = root().add<Button>().text("修复").enabled(false).command([&] { ++pressed; });
  disabled.place({.y = 40});
  auto& box = root().add<CheckBox>().text("Node.js").checked(true);
  box.place({.y = 80});
  auto& card = root().add<Frame>();
  card.set_size(100, 40);
  card.place({.y = 120});
  card.on_click([&] { ++clicked; });
  auto& text = root().add<Label>().text("说明");
  text.place({.y = 170});

  EXPECT_TRUE(do_default_action(window(), button.id()));
  EXPECT_EQ(pressed, 0);  // the reader that asked is not kept waiting
  hw.run_posted();
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(do_default_action(window(), disabled.id()));
  EXPECT_FALSE(do_default_action(window(), text.id()));
  EXPECT_TRUE(do_default_action(window(), box.id()));
  EXPECT_TRUE(do_default_action(window(), card.id()));
  hw.run_posted();
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(default_action_name(*find_accessible_item(window(), box.id())), "选中");
}

}  // namespace
}  // namespace orvelle::ui
