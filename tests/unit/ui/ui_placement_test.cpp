// Placement: where a widget lands for each anchor, relative spots with offsets, relative sizes,
// and positions nested inside parents.
#include <gtest/gtest.h>

#include "ui/geometry.h"
#include "ui/headless/headless_window.h"

namespace orvelle::ui {
namespace {

struct AnchorCase {
  Anchor anchor;
  Rect expected;
};

TEST(UiPlacementTest, EachAnchorPutsItsPointOnTheSpot) {
  // A 100×40 widget on the spot (320, 60) of a 640×500 parent.
  const AnchorCase cases[] = {
      {Anchor::nw, {320, 60, 100, 40}}, {Anchor::n, {270, 60, 100, 40}},      {Anchor::ne, {220, 60, 100, 40}},
      {Anchor::w, {320, 40, 100, 40}},  {Anchor::center, {270, 40, 100, 40}}, {Anchor::e, {220, 40, 100, 40}},
      {Anchor::sw, {320, 20, 100, 40}}, {Anchor::s, {270, 20, 100, 40}},      {Anchor::se, {220, 20, 100, 40}},
  };
  for (const auto& c : cases) {
    const Rect r = place_in({640, 500}, {100, 40}, {.y = 60, .relx = 0.5, .anchor = c.anchor});
    EXPECT_EQ(r, c.expected) << static_cast<int>(c.anchor);
  }
}

TEST(UiPlacementTest, RelativeSpotsAddTheirOffsetsAndRelativeSizesFollowTheParent) {
  // The attribution label: top-right corner 20 px in from the right edge.
  EXPECT_EQ(place_in({640, 65}, {120, 24}, {.x = -20, .y = 20, .relx = 1.0, .anchor = Anchor::ne}),
            (Rect{500, 20, 120, 24}));
  // The banner across 90 % of the page, centred.
  EXPECT_EQ(place_in({640, 435}, {200, 34}, {.y = 56, .relx = 0.05, .relwidth = 0.9}), (Rect{32, 56, 576, 34}));
  // Buttons centred at 85 % of the page height.
  EXPECT_EQ(place_in({640, 435}, {100, 40}, {.relx = 0.25, .rely = 0.85, .anchor = Anchor::center}),
            (Rect{110, 350, 100, 40}));
  // A page that fills its parent, and an explicit size that overrides the widget's own.
  EXPECT_EQ(place_in({640, 435}, {200, 200}, {.relwidth = 1, .relheight = 1}), (Rect{0, 0, 640, 435}));
  EXPECT_EQ(place_in({640, 435}, {200, 200}, {.x = 5, .y = 6, .width = 30, .height = 20}), (Rect{5, 6, 30, 20}));
}

TEST(UiPlacementTest, OddExtentsCentreWithTheSparePixelOnTheFarSide) {
  EXPECT_EQ(place_in({640, 500}, {101, 41}, {.relx = 0.5, .rely = 0.5, .anchor = Anchor::center}),
            (Rect{270, 230, 101, 41}));
}

TEST(UiPlacementTest, WindowRectsAddUpTheParentsAndFollowAResize) {
  headless::HeadlessWindow hw({640, 500});
  Window& w = hw.window();
  auto& content = w.root().add<Frame>();
  content.place({.y = 65, .height = -65, .relwidth = 1, .relheight = 1});
  auto& list = content.add<Frame>();
  list.set_size(400, 200);
  list.place({.x = 80, .y = 66, .relx = 0.5, .anchor = Anchor::n});
  auto& row = list.add<Label>().text("Git").font({.size = 13, .bold = true});
  row.set_size(140, 0);
  row.place({.x = 26, .y = 31});

  EXPECT_EQ(content.window_rect(), (Rect{0, 65, 640, 435}));
  EXPECT_EQ(list.window_rect(), (Rect{200, 131, 400, 200}));
  // A requested width with no requested height: the text's own height.
  EXPECT_EQ(row.window_rect(), (Rect{226, 162, 140, headless::HeadlessWindow::text_size(row.font(), "Git", 0).height}));

  w.set_size({640, 700});
  EXPECT_EQ(content.window_rect(), (Rect{0, 65, 640, 635}));
}

TEST(UiPlacementTest, LabelsTakeTheSizeOfTheirTextWrappedAtTheirWrapWidth) {
  headless::HeadlessWindow hw;
  auto& label = hw.window().root().add<Label>().text("abcdefghij").font({.size = 10});
  EXPECT_EQ(label.own_size(), (Size{60, 14}));  // ten characters of 6 px, one line of 14 px
  label.wrap(25);
  EXPECT_EQ(label.own_size(), (Size{24, 42}));  // four characters a line, three lines
  label.text("安装\n完成").wrap(0);
  EXPECT_EQ(label.own_size(), (Size{20, 28}));
  label.text("");
  EXPECT_EQ(label.own_size().height, 14) << "an empty label keeps one line's height";
}

}  // namespace
}  // namespace orvelle::ui
