// Drawing into a 32-bit pixel buffer: the shapes the Win32 window paints itself (rounded
// fills and borders with smoothed corners, strokes, pictures with transparency), and the
// scaling of the widget model's 100 % pixels to the monitor's. Kept free of Windows headers
// so the geometry can be checked on any machine.
#pragma once

#include <cstdint>

#include "ui/geometry.h"
#include "ui/style.h"

namespace orvelle::ui::win32 {

// A top-down buffer of 0x00RRGGBB pixels (in memory: blue, green, red, unused), the layout of
// a 32-bit Windows DIB section.
struct Canvas {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

std::uint32_t pack(Color c);
Color unpack(std::uint32_t pixel);

// Model pixels (100 %) to device pixels at `dpi`, and back. A rectangle scales by its edges,
// so neighbours that touch at 100 % still touch at any scale.
int scale_px(int v, int dpi);
int unscale_px(int v, int dpi);
// Rounds up: a device extent back to the model extent that holds it.
int unscale_px_up(int v, int dpi);
Rect scale_rect(const Rect& r, int dpi);

Rect intersect(const Rect& a, const Rect& b);
bool empty(const Rect& r);

// Fills `r` (clipped to `clip`) with rounded corners of `radius`; edge pixels of the corners
// are blended by how much of them the shape covers.
void fill_rounded(Canvas& canvas, const Rect& clip, const Rect& r, int radius, Color color);
// Only the border: the band between `r` and `r` shrunk by `width` on every side.
void stroke_rounded(Canvas& canvas, const Rect& clip, const Rect& r, int radius, int width, Color color);
// A line of `width` from (x0, y0) to (x1, y1) with round ends, in device pixels.
void stroke_line(Canvas& canvas, const Rect& clip, double x0, double y0, double x1, double y1, double width,
                 Color color);
// Draws a picture of premultiplied 0xAARRGGBB pixels with its top-left corner at (x, y).
void blend_picture(Canvas& canvas, const Rect& clip, int x, int y, const std::uint32_t* picture, int width, int height);

}  // namespace orvelle::ui::win32
