// Where a window goes so that it stays on its monitor's work area.
#include <gtest/gtest.h>

#include "ui/work_area.h"

namespace orvelle::ui {
namespace {

// 1080p at 150 %: a work area of 1920 x 1032 device pixels above the taskbar, and the 640 x 700
// page as 960 x 1097 with its frame.
TEST(UiWorkAreaTest, AWindowIsMovedInsideTheWorkAreaKeepingItsBottomEdgeWhenTooTall) {
  const Rect area{0, 0, 1920, 1032};
  const struct {
    const char* name;
    Rect window;
    Point expected;
  } cases[] = {
      {"inside stays", {100, 100, 960, 800}, {100, 100}},
      {"grown below the bottom", {480, 400, 960, 700}, {480, 332}},
      {"off the right and the top", {1500, -40, 960, 700}, {960, 0}},
      {"taller than the area", {480, 16, 960, 1097}, {480, -65}},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_inside(c.window, area), c.expected) << c.name;
  EXPECT_EQ(keep_inside({0, 900, 640, 500}, {-1280, 40, 1280, 1000}), (Point{-640, 540})) << "a second monitor";
}

}  // namespace
}  // namespace orvelle::ui
