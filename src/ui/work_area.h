// Keeping a window on the screen: where it goes so that it lies inside a monitor's work area.
#pragma once

#include "ui/geometry.h"

namespace orvelle::ui {

// Where a window of rectangle `window` goes so that it lies inside `area` (a monitor's work
// area): moved, never resized. A window taller or wider than the area keeps its bottom and
// right edges on the area's, where the page's buttons are.
Point keep_inside(const Rect& window, const Rect& area);

}  // namespace orvelle::ui
