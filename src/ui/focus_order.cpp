#include "ui/focus_order.h"

#include "ui/reading_order.h"
#include "ui/widget_search.h"
#include "ui/widgets.h"

namespace orvelle::ui {

bool is_focus_stop(const Widget& widget) {
  for (const Widget* up = widget.parent(); up; up = up->parent()) {
    if (up->has_click_handler()) return false;
  }
  switch (widget.kind()) {
    case WidgetKind::button:
    case WidgetKind::check_box: return widget.accepts_click();
    case WidgetKind::entry: return true;
    default: return widget.has_click_handler();
  }
}

std::vector<Widget*> focus_order(Widget& root) {
  std::vector<Widget*> stops;
  std::vector<Rect> boxes;
  for (Widget* w : visible_widgets(root)) {
    if (!is_focus_stop(*w)) continue;
    stops.push_back(w);
    boxes.push_back(w->window_rect());
  }
  std::vector<Widget*> ordered;
  ordered.reserve(stops.size());
  for (std::size_t i : reading_order(boxes)) ordered.push_back(stops[i]);
  return ordered;
}

}  // namespace orvelle::ui
