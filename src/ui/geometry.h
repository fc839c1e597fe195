// Pixel geometry of the widget model. Every number is a pixel of a display at 100 % scaling;
// a backend scales the finished layout to the monitor, never the page code.
#pragma once

namespace orvelle::ui {

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < right() && p.y < bottom(); }
  Point center() const { return {x + width / 2, y + height / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Which point of the widget sits on the placement spot: n = top centre, nw = top left, and so on.
enum class Anchor { nw, n, ne, w, center, e, sw, s, se };

// Where a widget sits inside its parent: the spot is (relx × parent width + x, rely × parent
// height + y) and `anchor` names the widget's point that lands on it. A width or height here,
// or a relative one (a fraction of the parent's), overrides the widget's own size.
// Designated initialisers must keep this member order: {.x = 10, .rely = 0.5, .anchor = Anchor::w}.
struct Placement {
  int x = 0;
  int y = 0;
  double relx = 0;
  double rely = 0;
  Anchor anchor = Anchor::nw;
  int width = 0;         // 0: the widget's own width
  int height = 0;        // 0: the widget's own height
  double relwidth = 0;   // > 0: this fraction of the parent's width, plus `width`
  double relheight = 0;  // > 0: this fraction of the parent's height, plus `height`
};

// The widget's rectangle relative to its parent, given the parent's size and the widget's own.
Rect place_in(Size parent, Size own, const Placement& placement);

}  // namespace orvelle::ui
