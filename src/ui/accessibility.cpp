#include "ui/accessibility.h"

#include <cmath>

#include "ui/reading_order.h"
#include "ui/widget_search.h"

namespace orvelle::ui {
namespace {

// A frame or label that takes clicks is read as one control.
bool is_clickable_group(const Widget& w) {
  return (w.kind() == WidgetKind::frame || w.kind() == WidgetKind::label) && w.has_click_handler();
}

bool inside_clickable_group(const Widget& w) {
  for (const Widget* p = w.parent(); p; p = p->parent()) {
    if (is_clickable_group(*p)) return true;
  }
  return false;
}

std::string own_text(const Widget& w) {
  switch (w.kind()) {
    case WidgetKind::label: return static_cast<const Label&>(w).text();
    case WidgetKind::button: return static_cast<const Button&>(w).text();
    case WidgetKind::check_box: return static_cast<const CheckBox&>(w).text();
    default: return "";
  }
}

// The texts of everything visible inside `group`, as one name.
std::string joined_texts(Widget& group) {
  std::string name;
  for (Widget* w : visible_widgets(group)) {
    const std::string text = own_text(*w);
    if (text.empty()) continue;
    if (!name.empty()) name += ' ';
    name += text;
  }
  return name;
}

std::optional<AccessibleRole> role_of(const Widget& w) {
  switch (w.kind()) {
    case WidgetKind::button: return AccessibleRole::push_button;
    case WidgetKind::check_box: return AccessibleRole::check_box;
    case WidgetKind::entry: return AccessibleRole::editable_text;
    case WidgetKind::progress_bar: return AccessibleRole::progress_bar;
    case WidgetKind::frame:
      if (w.has_click_handler()) return AccessibleRole::option;
      return std::nullopt;
    case WidgetKind::label:
      if (w.has_click_handler()) return AccessibleRole::link;
      if (static_cast<const Label&>(w).text().empty() && w.accessible_name().empty()) return std::nullopt;
      return AccessibleRole::static_text;
    case WidgetKind::image: return std::nullopt;
  }
  return std::nullopt;
}

std::string name_of(Widget& w, AccessibleRole role) {
  if (!w.accessible_name().empty()) return w.accessible_name();
  if (role == AccessibleRole::option || role == AccessibleRole::link) return joined_texts(w);
  // An entry without a caption is known by what it asks for.
  if (w.kind() == WidgetKind::entry) return static_cast<const Entry&>(w).placeholder();
  return own_text(w);
}

AccessibleStates states_of(const Widget& w, AccessibleRole role) {
  AccessibleStates s;
  s.focusable = role != AccessibleRole::static_text && role != AccessibleRole::progress_bar;
  s.focused = w.window().focused() == &w;
  s.unavailable = !w.accepts_click();
  s.selected = w.selected();
  if (w.kind() == WidgetKind::check_box) s.checked = static_cast<const CheckBox&>(w).checked();
  if (w.kind() == WidgetKind::entry) {
    const auto& entry = static_cast<const Entry&>(w);
    s.read_only = entry.read_only();
    s.is_protected = entry.mask() != '\0';
  }
  s.live =
      w.kind() == WidgetKind::progress_bar || (w.kind() == WidgetKind::label && static_cast<const Label&>(w).live());
  return s;
}

std::optional<std::string> value_of(const Widget& w) {
  if (w.kind() == WidgetKind::progress_bar) return progress_text(static_cast<const ProgressBar&>(w).value());
  if (w.kind() != WidgetKind::entry) return std::nullopt;
  const auto& entry = static_cast<const Entry&>(w);
  if (entry.mask() != '\0') return std::nullopt;
  return entry.text();
}

}  // namespace

std::string progress_text(double value) { return std::to_string(std::lround(value * 100)) + "%"; }

std::optional<AccessibleItem> accessible_item(Widget& widget) {
  if (inside_clickable_group(widget)) return std::nullopt;
  const std::optional<AccessibleRole> role = role_of(widget);
  if (!role) return std::nullopt;
  AccessibleItem item;
  item.widget = &widget;
  item.id = widget.id();
  item.role = *role;
  item.name = name_of(widget, *role);
  item.value = value_of(widget);
  item.states = states_of(widget, *role);
  item.rect = widget.window_rect();
  return item;
}

std::string default_action_name(const AccessibleItem& item) {
  switch (item.role) {
    case AccessibleRole::push_button: return "按下";
    case AccessibleRole::link: return "单击";
    case AccessibleRole::option: return "选择";
    case AccessibleRole::check_box: return item.states.checked ? "取消选中" : "选中";
    default: return "";
  }
}

bool do_default_action(Window& window, std::uint32_t id) {
  const std::optional<AccessibleItem> item = find_accessible_item(window, id);
  if (!item || default_action_name(*item).empty() || !item->widget->accepts_click()) return false;
  // Found again when it runs: the page may have changed in between.
  window.post([&window, id] {
    const std::optional<AccessibleItem> now = find_accessible_item(window, id);
    if (now && !default_action_name(*now).empty() && now->widget->accepts_click()) now->widget->clicked();
  });
  return true;
}

std::optional<std::string> announcement(Widget& widget) {
  if (!widget.is_visible()) return std::nullopt;
  if (widget.kind() == WidgetKind::label) return static_cast<const Label&>(widget).text();
  if (widget.kind() == WidgetKind::progress_bar) return progress_text(static_cast<const ProgressBar&>(widget).value());
  if (auto item = accessible_item(widget)) return item->name;
  return std::nullopt;
}

std::vector<AccessibleItem> accessible_items(Window& window) {
  std::vector<AccessibleItem> found;
  std::vector<Rect> boxes;
  for (Widget* w : visible_widgets(window.root())) {
    if (auto item = accessible_item(*w)) {
      boxes.push_back(item->rect);
      found.push_back(std::move(*item));
    }
  }
  // Read as the keyboard goes through the page, whatever order the page built it in.
  std::vector<AccessibleItem> items;
  items.reserve(found.size());
  for (std::size_t i : reading_order(boxes)) items.push_back(std::move(found[i]));
  return items;
}

std::optional<AccessibleItem> find_accessible_item(Window& window, std::uint32_t id) {
  for (Widget* w : visible_widgets(window.root())) {
    if (w->id() == id) return accessible_item(*w);
  }
  return std::nullopt;
}

}  // namespace orvelle::ui
