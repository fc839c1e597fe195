/*
 * Paints smoothed shapes and pictures into a caller-owned pixel buffer and converts lengths
 * between model and device pixels. Each drawing function first cuts its area down to the clip, the
 * shape and the canvas, then visits those pixels row by row. Shapes turn a distance-based coverage
 * into an alpha from 0 to 255 for blend, whereas pictures bring their own premultiplied alpha. The
 * only state is the buffer itself, so later calls paint over earlier ones.
 */
#include "ui/win32/pixel_canvas.h"

#include <algorithm>
#include <cmath>

namespace orvelle::ui::win32 {
namespace {

// Rounds n / d to the nearest integer, halves away from zero, as MulDiv does.
int div_round(long long n, long long d) { return static_cast<int>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d)); }

// Weighted average rounded to nearest: 255 over 0 at alpha 128 gives (32640 + 127) / 255 = 128.
std::uint8_t mix(std::uint8_t dst, std::uint8_t src, int alpha) {
  return static_cast<std::uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

void blend(std::uint32_t& pixel, Color c, int alpha) {
  if (alpha <= 0) return;
  if (alpha >= 255) {
    pixel = pack(c);
    return;
  }
  const Color d = unpack(pixel);
  pixel = pack({mix(d.r, c.r, alpha), mix(d.g, c.g, alpha), mix(d.b, c.b, alpha)});
}

// How much of the pixel whose top-left corner is (px, py) lies inside the rounded rectangle,
// from 0 to 1. Straight edges sit on whole pixels, so only the corners are ever partial.
double coverage(const Rect& r, double radius, int px, int py) {
  // Pixels are half-open: one at right() or bottom() is already outside.
  if (px < r.x || py < r.y || px >= r.right() || py >= r.bottom()) return 0;
  if (radius <= 0) return 1;
  const double cx = px + 0.5, cy = py + 0.5;
  double ox, oy;  // centre of the corner's circle, when the pixel lies in a corner square
  if (cx < r.x + radius) ox = r.x + radius;
  else if (cx > r.right() - radius) ox = r.right() - radius;
  else return 1;
  if (cy < r.y + radius) oy = r.y + radius;
  else if (cy > r.bottom() - radius) oy = r.bottom() - radius;
  else return 1;
  // Measures from the pixel's centre to the circle's centre and fades over one pixel across the
  // edge. In a 10 by 10 rectangle at the origin with radius 4, pixel (1, 1) is about 3.54 from (4,
  // 4) and gets 0.96, pixel (1, 0) is about 4.30 away and gets 0.20, and pixel (0, 0) gets 0.
  const double d = std::hypot(cx - ox, cy - oy);
  return std::clamp(radius - d + 0.5, 0.0, 1.0);
}

// Limits the radius to half the shorter side, so that opposite corners can meet but not overlap.
double usable_radius(const Rect& r, int radius) {
  return std::clamp(static_cast<double>(radius), 0.0, std::min(r.width, r.height) / 2.0);
}

// Drawing loops index the buffer without further checks, so they rely on this intersection with
// the canvas.
Rect visible_part(const Canvas& canvas, const Rect& clip, const Rect& r) {
  return intersect(intersect(clip, r), {0, 0, canvas.width, canvas.height});
}

}  // namespace

std::uint32_t pack(Color c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

Color unpack(std::uint32_t pixel) {
  return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
          static_cast<std::uint8_t>(pixel)};
}

// 96 dpi is 100 %, so 10 becomes 15 at 144 dpi. The product is taken in long long to avoid
// overflow.
int scale_px(int v, int dpi) { return div_round(static_cast<long long>(v) * dpi, 96); }
int unscale_px(int v, int dpi) { return dpi > 0 ? div_round(static_cast<long long>(v) * 96, dpi) : v; }
// At 144 dpi, 101 device pixels are 67.33 model pixels: this returns 68, where unscale_px gives 67
// and would fall short of the extent.
int unscale_px_up(int v, int dpi) {
  if (dpi <= 0 || v <= 0) return v;
  return static_cast<int>((static_cast<long long>(v) * 96 + dpi - 1) / dpi);
}

// At 144 dpi a rectangle from 1 to 2 covers 2 to 3 and its neighbour from 2 to 3 covers 3 to 5.
// The widths differ, but both round the shared edge to 3.
Rect scale_rect(const Rect& r, int dpi) {
  const int x = scale_px(r.x, dpi), y = scale_px(r.y, dpi);
  return {x, y, scale_px(r.right(), dpi) - x, scale_px(r.bottom(), dpi) - y};
}

// Rectangles that don't overlap give a size of 0, not a negative one, so loops over the result do
// nothing.
Rect intersect(const Rect& a, const Rect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
  return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

bool empty(const Rect& r) { return r.width <= 0 || r.height <= 0; }

void fill_rounded(Canvas& canvas, const Rect& clip, const Rect& r, int radius, Color color) {
  const Rect area = visible_part(canvas, clip, r);
  // Radius and coverage come from the full rectangle, not the clipped area, so repainting a part
  // gives the same corner pixels as painting it all.
  const double rad = usable_radius(r, radius);
  const std::uint32_t solid = pack(color);
  for (int y = area.y; y < area.bottom(); ++y) {
    std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.width;
    // Rows between the corners are covered whole: most of every page's pixels.
    if (y + 0.5 >= r.y + rad && y + 0.5 <= r.bottom() - rad) {
      std::fill(row + area.x, row + area.right(), solid);
      continue;
    }
    for (int x = area.x; x < area.right(); ++x) {
      blend(row[x], color, static_cast<int>(std::lround(coverage(r, rad, x, y) * 255)));
    }
  }
}

void stroke_rounded(Canvas& canvas, const Rect& clip, const Rect& r, int radius, int width, Color color) {
  if (width <= 0) return;
  const Rect area = visible_part(canvas, clip, r);
  const double outer_radius = usable_radius(r, radius);
  // Taking the border width off the radius as well keeps both arcs on the same centre: radius 8
  // and width 2 give an inner radius of 6, and the band stays evenly thick.
  const Rect inner{r.x + width, r.y + width, r.width - 2 * width, r.height - 2 * width};
  const double inner_radius = std::max(0.0, outer_radius - width);
  for (int y = area.y; y < area.bottom(); ++y) {
    std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.width;
    for (int x = area.x; x < area.right(); ++x) {
      // A border at least half as wide as the rectangle leaves no inside, and the whole shape is
      // filled.
      const double inside = empty(inner) ? 0 : coverage(inner, inner_radius, x, y);
      const double band = coverage(r, outer_radius, x, y) - inside;
      blend(row[x], color, static_cast<int>(std::lround(std::clamp(band, 0.0, 1.0) * 255)));
    }
  }
}

void stroke_line(Canvas& canvas, const Rect& clip, double x0, double y0, double x1, double y1, double width,
                 Color color) {
  const double half = width / 2;
  // The extra pixel on each side leaves room for the smoothed edge, which reaches half a pixel
  // beyond the stroke.
  const Rect bounds{static_cast<int>(std::floor(std::min(x0, x1) - half - 1)),
                    static_cast<int>(std::floor(std::min(y0, y1) - half - 1)),
                    static_cast<int>(std::ceil(std::abs(x1 - x0) + width + 2)),
                    static_cast<int>(std::ceil(std::abs(y1 - y0) + width + 2))};
  const Rect area = visible_part(canvas, clip, bounds);
  const double dx = x1 - x0, dy = y1 - y0;
  const double length2 = dx * dx + dy * dy;
  for (int y = area.y; y < area.bottom(); ++y) {
    std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.width;
    for (int x = area.x; x < area.right(); ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Projects the pixel centre onto the segment, with t held between 0 and 1 so that distances
      // past the ends are measured to the end points, which makes the ends round. A line of zero
      // length would divide by zero; with t = 0 it becomes a dot.
      const double t = length2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0) : 0.0;
      const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
      // For width 2, a pixel centre exactly 1 away lies on the edge and gets half coverage, alpha
      // 128.
      blend(row[x], color, static_cast<int>(std::lround(std::clamp(half - d + 0.5, 0.0, 1.0) * 255)));
    }
  }
}

void blend_picture(Canvas& canvas, const Rect& clip, int x, int y, const std::uint32_t* picture, int width,
                   int height) {
  const Rect area = visible_part(canvas, clip, {x, y, width, height});
  for (int row = area.y; row < area.bottom(); ++row) {
    std::uint32_t* dst = canvas.pixels + static_cast<std::ptrdiff_t>(row) * canvas.width;
    // Source rows and columns count from (x, y), not from the clipped area, so a picture partly
    // cut off at the left or top still lines up.
    const std::uint32_t* src = picture + static_cast<std::ptrdiff_t>(row - y) * width;
    for (int col = area.x; col < area.right(); ++col) {
      const std::uint32_t s = src[col - x];
      const int alpha = static_cast<int>(s >> 24);
      if (alpha == 255) {
        dst[col] = s & 0xFFFFFF;
        continue;
      }
      // Premultiplied: the picture's colour is already weighted by its alpha.
      const Color d = unpack(dst[col]), c = unpack(s);
      auto channel = [alpha](std::uint8_t under, std::uint8_t over) {
        // The picture's colour is added unweighted: 100 over 200 at alpha 128 gives 100 + 100 =
        // 200. The limit of 255 keeps a sum that comes out too high from wrapping to a dark value.
        return static_cast<std::uint8_t>(std::min(255, over + (under * (255 - alpha) + 127) / 255));
      };
      dst[col] = pack({channel(d.r, c.r), channel(d.g, c.g), channel(d.b, c.b)});
    }
  }
}

}  // namespace orvelle::ui::win32
