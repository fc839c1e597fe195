#include "ui/widget.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "ui/window.h"

namespace orvelle::ui {

namespace {

std::uint32_t next_widget_id() {
  // Windows may live on several threads (tests do that). 0 stays free for "no widget", and
  // the top bit stays clear because assistive technology reads these as signed numbers.
  static std::atomic<std::uint32_t> last{0};
  std::uint32_t id = ++last & 0x7FFFFFFFu;
  while (id == 0) id = ++last & 0x7FFFFFFFu;
  return id;
}

}  // namespace

Widget::Widget(const Init& init, WidgetKind kind)
    : kind_(kind), id_(next_widget_id()), window_(init.window), parent_(init.parent) {}

Widget::~Widget() = default;

void Widget::changed() { window_->backend().widget_changed(*this); }

void Widget::change_enabled(bool& flag, bool enabled) {
  const bool differs = enabled != flag;
  flag = enabled;
  if (!enabled) window_->focus_unavailable(*this);
  changed();
  if (differs) window_->backend().announce(*this);
}

void Widget::run_handler(const std::function<void()>& handler) {
  // A copy, because the handler may destroy this widget and with it the original.
  if (auto copy = handler) copy();
}

void Widget::notify_removed() {
  window_->forget(*this);
  window_->backend().widget_removed(*this);
  for (auto& child : children_) child->notify_removed();
}

std::unique_ptr<Widget> Widget::detach_child(Widget& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  std::unique_ptr<Widget> owned = std::move(*it);
  children_.erase(it);
  return owned;
}

void Widget::destroy() {
  if (!parent_) throw std::logic_error("the root widget lives as long as its window");
  Widget* parent = parent_;
  notify_removed();
  parent->detach_child(*this);  // `this` is gone from here on
  parent->changed();
}

void Widget::destroy_children() {
  for (auto& child : children_) child->notify_removed();
  children_.clear();
  changed();
}

void Widget::set_size(int width, int height) {
  requested_ = {width, height};
  changed();
}

Size Widget::own_size() const {
  if (requested_.width > 0 && requested_.height > 0) return requested_;
  const Size natural = natural_size();
  return {requested_.width > 0 ? requested_.width : natural.width,
          requested_.height > 0 ? requested_.height : natural.height};
}

void Widget::place(const Placement& placement) {
  placement_ = placement;
  shown_ = true;
  changed();
}

void Widget::hide() {
  if (!shown_) return;
  shown_ = false;
  window_->forget(*this);
  window_->focus_unavailable(*this);
  changed();
}

void Widget::show() {
  if (shown_ || !placement_) return;
  shown_ = true;
  changed();
}

void Widget::raise() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
  std::rotate(it, it + 1, siblings.end());
  changed();
}

bool Widget::is_visible() const {
  for (const Widget* w = this; w->parent_; w = w->parent_) {
    if (!w->is_placed()) return false;
  }
  return true;
}

Rect Widget::rect() const {
  if (!parent_) return {0, 0, window_->size().width, window_->size().height};
  const Rect parent = parent_->rect();
  return place_in({parent.width, parent.height}, own_size(), placement_.value_or(Placement{}));
}

Rect Widget::window_rect() const {
  Rect r = rect();
  for (const Widget* p = parent_; p; p = p->parent_) {
    const Rect pr = p->rect();
    r.x += pr.x;
    r.y += pr.y;
  }
  return r;
}

void Widget::set_cursor(Cursor cursor) {
  cursor_ = cursor;
  changed();
}

void Widget::set_selected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  window_->backend().announce(*this);
}

void Widget::on_click(std::function<void()> handler) { click_ = std::move(handler); }

void Widget::clicked() { run_handler(click_); }

void Widget::on_key(std::function<bool(Key)> handler) { key_ = std::move(handler); }

bool Widget::key_pressed(Key key) {
  // A copy, because the handler may destroy this widget and with it the original.
  auto copy = key_;
  return copy && copy(key);
}

}  // namespace orvelle::ui
