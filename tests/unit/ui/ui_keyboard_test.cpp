// The window's keyboard: the reading order Tab follows, which widgets are stops, what Enter,
// Space and the key handlers do, when the focus shows, and where the keyboard goes when its
// widget is hidden or disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/focus_order.h"
#include "ui/headless/headless_window.h"
#include "ui/reading_order.h"

namespace orvelle::ui {
namespace {

TEST(ReadingOrderTest, RowsTopToBottomThenLeftToRightWhateverTheInputOrder) {
  const struct {
    const char* what;
    std::vector<Rect> boxes;
    std::vector<std::size_t> order;
  } cases[] = {
      {"a column", {{0, 100, 50, 20}, {0, 0, 50, 20}, {0, 50, 50, 20}}, {1, 2, 0}},
      {"one row, told right to left", {{300, 0, 50, 40}, {100, 0, 50, 40}, {200, 5, 50, 30}}, {1, 2, 0}},
      // A tall card and the small mark at its right edge share a row; the mark's centre lies
      // within the card's height even though its top is lower.
      {"a mark beside a card", {{400, 4, 10, 10}, {0, 0, 300, 72}, {0, 84, 300, 72}}, {1, 0, 2}},
      // A link sits a little higher than the button beside it, its centre within the button.
      {"a link left of a button", {{250, 420, 140, 40}, {130, 430, 50, 18}}, {1, 0}},
      {"centre below the first box starts a new row", {{0, 0, 50, 20}, {100, 15, 50, 20}}, {0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading_order(c.boxes), c.order) << c.what;
    // Any order in, the same widgets out in the same order.
    std::vector<std::size_t> perm(c.boxes.size());
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
    while (std::next_permutation(perm.begin(), perm.end())) {
      std::vector<Rect> shuffled;
      for (std::size_t i : perm) shuffled.push_back(c.boxes[i]);
      std::vector<Rect> got;
      for (std::size_t i : reading_order(shuffled)) got.push_back(shuffled[i]);
      std::vector<Rect> want;
      for (std::size_t i : c.order) want.push_back(c.boxes[i]);
      EXPECT_EQ(got, want) << c.what;
    }
  }
}

// A small page: a link, three buttons in a row (one disabled), a card with a label on it, a
// check box, an entry and a hidden button.
class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() {
    page.place({.relwidth = 1, .relheight = 1});
    link.text("上一步").on_click([this] { log.push_back("link"); });
    link.place({.x = 10, .y = 10});
    left.text("左").command([this] { log.push_back("左"); });
    left.place({.x = 10, .y = 50});
    off.text("禁用").enabled(false).command([this] { log.push_back("禁用"); });
    off.place({.x = 200, .y = 50});
    right.text("右").command([this] { log.push_back("右"); });
    right.place({.x = 400, .y = 50});
    card.set_size(300, 60);
    card.on_click([this] { log.push_back("card"); });
    card.place({.x = 10, .y = 100});
    card.add<Label>().text("卡片").place({.x = 10, .y = 10});
    box.text("勾选");
    box.place({.x = 10, .y = 200});
    entry.placeholder("key");
    entry.place({.x = 10, .y = 250});
    hidden.text("隐藏");
    hidden.place({.x = 10, .y = 300});
    hidden.hide();
  }

  Window& w() { return hw.window(); }
  std::vector<Widget*> tab_through(bool backwards, int presses) {
    std::vector<Widget*> seen;
    for (int i = 0; i < presses; ++i) {
      hw.press(Key::tab, backwards);
      seen.push_back(w().focused());
    }
    return seen;
  }

  headless::HeadlessWindow hw;
  Frame& page = hw.window().root().add<Frame>();
  Label& link = page.add<Label>();
  Button& left = page.add<Button>();
  Button& off = page.add<Button>();
  Button& right = page.add<Button>();
  Frame& card = page.add<Frame>();
  CheckBox& box = page.add<CheckBox>();
  Entry& entry = page.add<Entry>();
  Button& hidden = page.add<Button>();
  std::vector<std::string> log;
};

TEST_F(KeyboardTest, TabVisitsTheVisibleEnabledStopsInReadingOrderAndGoesRound) {
  const std::vector<Widget*> order{&link, &left, &right, &card, &box, &entry};
  EXPECT_EQ(focus_order(w().root()), order);
  std::vector<Widget*> forward = order;
  forward.push_back(&link);
  EXPECT_EQ(tab_through(false, 7), forward);
  std::vector<Widget*> backward{&entry, &box, &card, &right, &left, &link, &entry};
  EXPECT_EQ(tab_through(true, 7), backward);
  EXPECT_FALSE(is_focus_stop(*card.children().front())) << "the card's label is part of the card";
}

TEST_F(KeyboardTest, EnterAndSpacePressTheFocusedControlAndSpaceAloneTicksABox) {
  const struct {
    Widget* target;
    Key key;
    bool used;
    const char* logged;  // "" for nothing
    bool ticked;
  } cases[] = {
      {&left, Key::enter, true, "左", false},   {&left, Key::space, true, "左", false},
      {&link, Key::enter, true, "link", false}, {&card, Key::space, true, "card", false},
      {&box, Key::space, true, "", true},       {&box, Key::enter, false, "", false},
      {&entry, Key::enter, false, "", false},   {&left, Key::escape, false, "", false},
  };
  for (const auto& c : cases) {
    log.clear();
    box.checked(false);
    w().focus(c.target);
    EXPECT_EQ(hw.press(c.key), c.used);
    EXPECT_EQ(log, c.logged[0] ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    EXPECT_EQ(box.checked(), c.ticked);
  }
}

TEST_F(KeyboardTest, KeysGoToTheFocusedWidgetThenOutwardUntilOneUsesThem) {
  std::vector<std::string> offered;
  entry.on_key([&](Key key) {
    offered.push_back("entry");
    return key == Key::enter;
  });
  page.on_key([&](Key key) {
    offered.push_back("page");
    return key == Key::escape;
  });
  w().focus(&entry);
  EXPECT_TRUE(hw.press(Key::enter));
  EXPECT_TRUE(hw.press(Key::escape));
  EXPECT_FALSE(hw.press(Key::up));
  EXPECT_EQ(offered, (std::vector<std::string>{"entry", "entry", "page", "entry", "page"}));

  offered.clear();
  w().focus(&left);
  EXPECT_TRUE(hw.press(Key::enter));
  EXPECT_EQ(offered, std::vector<std::string>{"page"}) << "the page hears Enter before the button acts on it";
  EXPECT_EQ(log, std::vector<std::string>{"左"});
}

TEST_F(KeyboardTest, TheFocusShowsFromTheFirstKeyUntilThePointerIsPressed) {
  EXPECT_FALSE(w().focus_visible());
  w().focus(&left);
  EXPECT_FALSE(w().focus_visible()) << "a page giving its main action the keyboard shows nothing";
  hw.press(Key::tab);
  EXPECT_TRUE(w().focus_visible());
  hw.click(card);
  EXPECT_FALSE(w().focus_visible());
  EXPECT_EQ(w().focused(), &card) << "a pressed control takes the keyboard";
  hw.press(Key::escape);
  EXPECT_TRUE(w().focus_visible()) << "any key shows it, used or not";
  hw.click(entry);
  EXPECT_EQ(w().focused(), &entry);
  hw.click(*card.children().front());
  EXPECT_EQ(w().focused(), &card);
  w().focus(&entry);
  hw.click_at({600, 450});
  EXPECT_EQ(w().focused(), nullptr) << "a press on nothing takes the keyboard out of the field";
}

TEST_F(KeyboardTest, AHiddenOrDisabledFocusedControlHandsTheKeyboardOnAndTabGoesOnFromIt) {
  w().focus(&right);
  right.enabled(false);
  EXPECT_EQ(w().focused(), &page) << "the nearest ancestor still shown";
  hw.press(Key::tab);
  EXPECT_EQ(w().focused(), &card) << "Tab goes on after the place of the disabled button";

  right.enabled(true);
  w().focus(&right);
  right.enabled(false);
  hw.press(Key::tab, true);
  EXPECT_EQ(w().focused(), &left) << "Shift+Tab goes back from it";

  w().focus(&box);
  page.hide();
  EXPECT_EQ(w().focused(), &w().root()) << "never a control of what is hidden";
  EXPECT_TRUE(focus_order(w().root()).empty());
  EXPECT_TRUE(hw.press(Key::tab));
  EXPECT_EQ(w().focused(), &w().root());

  page.show();
  w().focus(&card);
  card.destroy();
  EXPECT_EQ(w().focused(), nullptr);
}

}  // namespace
}  // namespace orvelle::ui
