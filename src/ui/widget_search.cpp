#include "ui/widget_search.h"

namespace orvelle::ui {
namespace {

void collect_visible(Widget& widget, std::vector<Widget*>& out) {
  if (widget.parent() && !widget.is_placed()) return;
  out.push_back(&widget);
  for (const auto& child : widget.children()) collect_visible(*child, out);
}

bool shows_text(const Widget& w, std::string_view text) {
  switch (w.kind()) {
    case WidgetKind::label: return static_cast<const Label&>(w).text() == text;
    case WidgetKind::button: return static_cast<const Button&>(w).text() == text;
    case WidgetKind::check_box: return static_cast<const CheckBox&>(w).text() == text;
    default: return false;
  }
}

}  // namespace

std::vector<Widget*> visible_widgets(Widget& root) {
  std::vector<Widget*> out;
  collect_visible(root, out);
  return out;
}

Widget* find_visible_text(Window& window, std::string_view text) {
  const std::vector<Widget*> visible = visible_widgets(window.root());
  for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
    if (shows_text(**it, text)) return *it;
  }
  return nullptr;
}

}  // namespace orvelle::ui
