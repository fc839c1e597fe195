// The widgets as a person meets them through the headless window: what is shown, what a click
// or a key does, and how hiding, showing and raising change what lies on top.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/headless/headless_window.h"
#include "ui/widgets.h"

namespace orvelle::ui {
namespace {

class UiWidgetsTest : public ::testing::Test {
 protected:
  // Declared before root_, whose initialiser reads it; members are set up in the order of
  // declaration.
  headless::HeadlessWindow hw_;
  Frame& root_ = hw_.window().root();
};

TEST_F(UiWidgetsTest, HideKeepsThePlacementForShowAndHidesTheChildrenToo) {
  auto& banner = root_.add<Frame>().fill(color("#c45f00")).corner_radius(6);
  // The width of 0 is filled in by the placement: relwidth 0.9 of a 640 px window gives 576, and
  // relx 0.05 puts the left edge at 32.
  banner.set_size(0, 34);
  auto& text = banner.add<Label>().text("新版本 v1.3 可用");
  text.place({.x = 10, .rely = 0.5, .anchor = Anchor::w});
  auto& never_placed = root_.add<Label>().text("x");

  EXPECT_FALSE(banner.is_visible());
  EXPECT_FALSE(text.is_visible()) << "a child of an unplaced frame cannot be seen";
  banner.show();
  EXPECT_FALSE(banner.is_visible()) << "show() needs an earlier placement";

  banner.place({.y = 56, .relx = 0.05, .relwidth = 0.9});
  EXPECT_TRUE(text.is_visible());
  banner.hide();
  EXPECT_FALSE(text.is_visible());
  // The text search passes over hidden widgets, so a null here means the label cannot be seen, not
  // that it is gone; the same label is found again after show().
  EXPECT_EQ(hw_.find_text("新版本 v1.3 可用"), nullptr);
  banner.show();
  EXPECT_EQ(banner.window_rect(), (Rect{32, 56, 576, 34}));
  EXPECT_EQ(hw_.find_text("新版本 v1.3 可用"), &text);

  never_placed.show();
  EXPECT_FALSE(never_placed.is_visible());
}

TEST_F(UiWidgetsTest, RaisePutsAWidgetOnTopForClicksAndStackingOrder) {
  std::vector<std::string> clicks;
  auto& under = root_.add<Frame>().fill(color("#2a5a8a"));
  under.on_click([&] { clicks.push_back("under"); });
  auto& over = root_.add<Frame>().fill(color("#c45f00"));
  over.on_click([&] { clicks.push_back("over"); });
  // Both frames cover the same rectangle, so the stacking order alone decides which one gets the
  // click.
  under.place({.x = 10, .y = 10, .width = 100, .height = 40});
  over.place({.x = 10, .y = 10, .width = 100, .height = 40});

  hw_.click_at({50, 30});
  under.raise();
  hw_.click_at({50, 30});
  EXPECT_EQ(clicks, (std::vector<std::string>{"over", "under"}));
  // Stacking follows the order of the children, with the last one on top; raise() moves a widget
  // to the end of its parent's list.
  EXPECT_EQ(root_.children().back().get(), &under);

  over.raise();
  // With `over` on top again, hiding `under` changes nothing for the next click. Once `over` is
  // hidden too, the click finds no handler and the log stays at three entries.
  under.hide();
  hw_.click_at({50, 30});
  over.hide();
  hw_.click_at({50, 30});  // nothing there but the root
  EXPECT_EQ(clicks, (std::vector<std::string>{"over", "under", "over"}));
}

TEST_F(UiWidgetsTest, AClickGoesToTheNearestWidgetWithAHandlerAndTheCursorFollowsTheSameRule) {
  std::vector<std::string> clicks;
  auto& card = root_.add<Frame>().fill(color("#3a3a44")).corner_radius(8);
  card.set_size(480, 72);
  card.set_cursor(Cursor::hand);
  card.on_click([&] { clicks.push_back("card"); });
  card.place({.x = 80, .y = 95});
  auto& name = card.add<Label>().text("Provider");
  name.place({.x = 20, .y = 6});
  auto& link = card.add<Label>().text("website");
  link.on_click([&] { clicks.push_back("link"); });
  link.place({.x = 20, .y = 40});

  // The label has no handler of its own, so the click passes up to the card; the link's own
  // handler takes its click, and the card does not hear of it as well.
  hw_.click(name);
  hw_.click(link);
  EXPECT_EQ(clicks, (std::vector<std::string>{"card", "link"}));
  // The label sets no cursor and shows the hand of its parent card. The point (5, 5) lies outside
  // the card, which starts at (80, 95).
  EXPECT_EQ(hw_.window().cursor_at(name.window_rect().center()), Cursor::hand);
  EXPECT_EQ(hw_.window().cursor_at({5, 5}), Cursor::arrow);

  // A press on one widget and a release on another clicks neither.
  hw_.window().pointer_pressed(name.window_rect().center());
  // The release lands on the root, outside the card, so the click list keeps its two entries.
  hw_.window().pointer_released({5, 5});
  EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(UiWidgetsTest, ButtonsHoverAndIgnoreClicksWhileDisabled) {
  int presses = 0;
  auto& button =
      root_.add<Button>().text("开始安装").colors(color("#da7756"), color("#c4694a")).command([&] { ++presses; });
  button.set_size(100, 40);
  button.place({.relx = 0.25, .rely = 0.85, .anchor = Anchor::center});

  EXPECT_EQ(button.current_fill(), color("#da7756"));
  hw_.move_pointer_to(button);
  EXPECT_EQ(button.current_fill(), color("#c4694a"));
  hw_.move_pointer_away();
  EXPECT_EQ(button.current_fill(), color("#da7756"));

  hw_.click(button);
  button.enabled(false);
  hw_.click(button);
  // The click just made left the pointer's business with the button, yet its fill must stay the
  // normal one while it is disabled.
  EXPECT_EQ(button.current_fill(), color("#da7756")) << "a disabled button does not light up";
  button.enabled(true);
  hw_.click(button);
  // Three clicks, of which the middle one fell while the button was disabled.
  EXPECT_EQ(presses, 2);
}

TEST_F(UiWidgetsTest, EntriesMaskPlaceholdersAndReadOnly) {
  int releases = 0;
  // The entry is never placed: typing through the headless window works on the model and needs no
  // visible field.
  auto& key = root_.add<Entry>().placeholder("sk-...").mask('*').on_key_release([&] { ++releases; });
  EXPECT_TRUE(key.shows_placeholder());
  EXPECT_EQ(key.display_text(), "sk-...");

  // Four characters in eight UTF-8 bytes. Both the mask and the count of key releases go by
  // characters, so four is expected for each.
  hw_.type(key, "ab密钥");
  EXPECT_EQ(key.text(), "ab密钥");
  EXPECT_EQ(key.display_text(), "****") << "one mask character per character, not per byte";
  EXPECT_FALSE(key.shows_placeholder());
  EXPECT_EQ(releases, 4);

  hw_.clear(key);
  EXPECT_EQ(key.display_text(), "sk-...");
  // Clearing the field counts as one more key release, after the four from typing.
  EXPECT_EQ(releases, 5);

  // Shares the counter with the first entry, so the one key typed here takes it from 5 to 6
  // although the text does not change.
  auto& url = root_.add<Entry>().read_only(true).on_key_release([&] { ++releases; });
  url.text("https://example.invalid/v1");  // the program may still fill a read-only field
  hw_.type(url, "x");
  EXPECT_EQ(url.text(), "https://example.invalid/v1");
  EXPECT_EQ(url.display_text(), "https://example.invalid/v1");
  EXPECT_EQ(releases, 6) << "keys are still released in a read-only field";
}

TEST_F(UiWidgetsTest, CheckBoxesShowAndFlipTheirSharedFlag) {
  // The box and the page hold the same bool. A click writes through to it, and a direct write by
  // the page shows in the box without any call to the widget.
  auto flag = std::make_shared<bool>(true);
  int toggles = 0;
  auto& box = root_.add<CheckBox>().text("Node.js").bind(flag).on_toggle([&] { ++toggles; });
  box.place({.x = 10, .y = 10});
  EXPECT_TRUE(box.checked());

  hw_.click(box);
  EXPECT_FALSE(*flag);
  *flag = true;
  EXPECT_TRUE(box.checked()) << "the box reads the page's flag";
  box.enabled(false);
  hw_.click(box);
  EXPECT_TRUE(*flag);
  // Only the first click counts: setting the flag from the program raises no toggle, and the
  // second click met a disabled box.
  EXPECT_EQ(toggles, 1);
  // The text "Node.js" has seven characters at 8 px each, so it adds 56 px to the box and the gap.
  EXPECT_EQ(box.own_size(), (Size{CheckBox::BOX_SIZE + CheckBox::TEXT_GAP + 7 * 8, 24}));
}

TEST_F(UiWidgetsTest, ProgressBarsKeepTheirValueBetweenZeroAndOne) {
  auto& bar = root_.add<ProgressBar>();
  // The last input is NaN. It compares false with both limits, so a plain clamp would let it
  // through; the bar must turn it into 0.
  for (const auto& [in, out] :
       std::vector<std::pair<double, double>>{{0.5, 0.5}, {1.3, 1.0}, {-1, 0}, {0.0 / 0.0, 0}}) {
    bar.value(in);
    EXPECT_EQ(bar.value(), out) << in;
  }
}

TEST_F(UiWidgetsTest, ImagesAcceptOnlyPngData) {
  auto& image = root_.add<Image>();
  // The length is given because the data holds zero bytes, at the first of which a plain C string
  // would end.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x80\0\0\0\x41\x08\x06\0\0\0", 29);
  EXPECT_TRUE(image.set_png(png, {640, 65}));
  EXPECT_EQ(image.own_size(), (Size{640, 65}));
  EXPECT_FALSE(image.set_png("GIF89a not a png at all......", {640, 65}));
  // A refused picture also drops the one loaded before it, so the widget does not go on showing
  // stale content.
  EXPECT_FALSE(image.loaded());
}

TEST_F(UiWidgetsTest, DestroyingWidgetsInsideTheirOwnClickIsSafe) {
  auto& list = root_.add<Frame>();
  list.place({.relwidth = 1, .relheight = 1});
  int rebuilt = 0;
  // Every run removes the card whose click called it and builds a new one with the same handler.
  // The window must therefore let a handler finish although its widget has already left the tree.
  std::function<void()> build = [&] {
    list.destroy_children();
    ++rebuilt;
    auto& card = list.add<Frame>().fill(color("#3a3a44"));
    card.on_click(build);
    card.place({.x = 0, .y = 0, .width = 50, .height = 50});
  };
  build();
  hw_.click_at({10, 10});
  hw_.click_at({10, 10});
  // One direct call and two clicks. The second click can only count if the rebuilt card took over
  // the place and the handler of the first.
  EXPECT_EQ(rebuilt, 3);
  EXPECT_EQ(list.children().size(), 1u);
}

TEST_F(UiWidgetsTest, AFailingHandlerIsReportedAndTheWindowGoesOn) {
  auto& button = root_.add<Button>().command([] { throw std::runtime_error("boom"); });
  button.place({.x = 0, .y = 0});
  hw_.click(button);
  // The second click shows that a handler that threw once is still called, and reported again.
  hw_.click(button);
  EXPECT_EQ(hw_.failures(), (std::vector<std::string>{"boom", "boom"}));
}

}  // namespace
}  // namespace orvelle::ui
