// The portable drawing under the Win32 window: scaling of 100 % layouts to a monitor's DPI and
// the rounded shapes, strokes and pictures painted into the window's pixel buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/win32/pixel_canvas.h"

namespace orvelle::ui::win32 {
namespace {

const Color BLACK{0, 0, 0};
const Color WHITE{255, 255, 255};
const Color BLUE{0, 0, 255};

// Owns a pixel buffer and the canvas that draws into it. The canvas points into this object's
// vector, so a copy of the struct would still draw into the original's pixels.
struct TestCanvas {
  explicit TestCanvas(int w, int h, Color background = BLACK)
      : pixels(static_cast<std::size_t>(w) * h, pack(background)), canvas{pixels.data(), w, h} {}
  Color at(int x, int y) const { return unpack(pixels[static_cast<std::size_t>(y) * canvas.width + x]); }
  // Must stay ahead of `canvas`, which takes the address of these pixels when it is initialised.
  std::vector<std::uint32_t> pixels;
  Canvas canvas;
};

TEST(UiWin32PixelCanvasTest, ScalingKeepsNeighboursTouchingAndMeasuredExtentsLargeEnough) {
  struct Case {
    int value, dpi, scaled, back_up;
  };
  // Scaling rounds to the nearest pixel: 13 at 144 dpi is 19.5 and gives 20. The way back rounds
  // up: 13 * 96 / 144 = 8.67 gives 9, so measured text is not cut off.
  const Case cases[] = {
      {13, 96, 13, 13}, {13, 120, 16, 11}, {13, 144, 20, 9}, {65, 144, 98, 44}, {640, 192, 1280, 320},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scale_px(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
    EXPECT_EQ(unscale_px_up(c.value, c.dpi), c.back_up) << c.value << " at " << c.dpi;
    // Whatever a device extent measures, its model extent scaled back holds it.
    EXPECT_GE(scale_px(unscale_px_up(c.value, c.dpi), c.dpi), c.value);
  }
  for (const int dpi : {120, 144, 168}) {
    // Edges are scaled, not widths. At 144 dpi a width of 15 would round to 23, and two of them
    // would end at 46, while the edge at 30 scales to 45.
    const Rect left = scale_rect({0, 0, 15, 11}, dpi), right = scale_rect({15, 0, 15, 11}, dpi);
    EXPECT_EQ(left.right(), right.x) << "a gap or an overlap at " << dpi;
    EXPECT_EQ(scale_rect({15, 0, 15, 11}, dpi).right(), scale_px(30, dpi));
  }
}

TEST(UiWin32PixelCanvasTest, RoundedFillLeavesTheCornersOutsideAndSmoothsTheArc) {
  TestCanvas t(20, 20);
  // The first rectangle is the clip, the second the shape. The shape covers pixels 2 to 17 each
  // way, so 1 and 18 are the first ones outside it.
  fill_rounded(t.canvas, {0, 0, 20, 20}, {2, 2, 16, 16}, 6, WHITE);
  EXPECT_EQ(t.at(2, 2), BLACK) << "the corner lies outside the arc";
  EXPECT_EQ(t.at(10, 10), WHITE);
  EXPECT_EQ(t.at(2, 10), WHITE) << "straight edges are whole pixels";
  EXPECT_EQ(t.at(1, 10), BLACK);
  EXPECT_EQ(t.at(18, 10), BLACK);
  bool partial = false;  // some pixel along the arc is a blend of the two colours
  for (int i = 2; i < 8; ++i) {
    // Walks the diagonal across the 6 x 6 corner square, from (2, 7) to (7, 2), which the arc has
    // to cross. One channel is enough because both colours are grey.
    const Color c = t.at(i, 2 + (7 - i));
    partial = partial || (c.r > 0 && c.r < 255);
  }
  EXPECT_TRUE(partial);

  TestCanvas clipped(20, 20);
  // With radius 0 the box would reach pixel 17, but the clip ends before 10.
  fill_rounded(clipped.canvas, {0, 0, 10, 20}, {2, 2, 16, 16}, 0, WHITE);
  EXPECT_EQ(clipped.at(9, 10), WHITE);
  EXPECT_EQ(clipped.at(10, 10), BLACK) << "nothing is painted beyond the clip";
}

TEST(UiWin32PixelCanvasTest, BorderOnlyStrokeKeepsTheInsideAndARadiusLargerThanTheBoxIsCapped) {
  TestCanvas t(30, 30);
  // The radius of 100 is cut to 15, half of the 30-pixel box. The stroke lies wholly inside the
  // box, in pixels 0 to 2 from each side.
  stroke_rounded(t.canvas, {0, 0, 30, 30}, {0, 0, 30, 30}, 100, 3, WHITE);
  EXPECT_EQ(t.at(15, 15), BLACK);
  EXPECT_EQ(t.at(15, 1), WHITE);
  EXPECT_EQ(t.at(1, 15), WHITE);
  EXPECT_EQ(t.at(15, 2), WHITE);
  EXPECT_EQ(t.at(15, 4), BLACK) << "the band is 3 pixels wide";
  EXPECT_EQ(t.at(0, 0), BLACK) << "the radius is capped at half the box: a circle";
}

TEST(UiWin32PixelCanvasTest, PicturesBlendByTheirAlphaAndLinesCoverOnlyTheirWidth) {
  TestCanvas t(4, 1, BLUE);
  // Premultiplied: opaque white, half-transparent red, fully transparent.
  const std::uint32_t picture[] = {0xFFFFFFFF, 0x80800000, 0x00000000};
  // The picture starts at x = 1, so pixel 0 is outside it and keeps the blue ground.
  blend_picture(t.canvas, {0, 0, 4, 1}, 1, 0, picture, 3, 1);
  EXPECT_EQ(t.at(0, 0), BLUE);
  EXPECT_EQ(t.at(1, 0), WHITE);
  // Red is already multiplied and is added as it stands; the blue ground keeps (255 - 128) / 255
  // of its 255, which is 127 or 0x7f.
  EXPECT_EQ(t.at(2, 0), (Color{0x80, 0, 0x7f}));
  EXPECT_EQ(t.at(3, 0), BLUE);

  TestCanvas l(20, 20);
  // A width of 2 around y = 10 fills rows 9 and 10. The line starts at x = 2 and its round end
  // reaches back to 1, so x = 0 stays black.
  stroke_line(l.canvas, {0, 0, 20, 20}, 2, 10, 18, 10, 2, WHITE);
  EXPECT_EQ(l.at(10, 9), WHITE);
  EXPECT_EQ(l.at(10, 10), WHITE);
  EXPECT_EQ(l.at(10, 5), BLACK);
  EXPECT_EQ(l.at(0, 10), BLACK) << "round ends reach only half the width past the end";
}

}  // namespace
}  // namespace orvelle::ui::win32
