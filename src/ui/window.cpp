#include "ui/window.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace orvelle::ui {
namespace {

Widget* deepest_at(Widget& widget, Point p, Rect rect) {
  if (!rect.contains(p)) return nullptr;
  const auto& children = widget.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Widget& child = **it;
    if (!child.is_placed()) continue;
    const Rect r = child.rect();
    if (Widget* hit = deepest_at(child, p, {rect.x + r.x, rect.y + r.y, r.width, r.height})) return hit;
  }
  return &widget;
}

}  // namespace

Window::Window(Backend& backend, Size client_size)
    : backend_(backend),
      root_(std::make_unique<Frame>(Widget::Init(*this, nullptr))),
      size_(client_size),
      posted_(std::make_shared<PostQueue>([&backend] { backend.wake(); })),
      report_([](std::string_view text) {
        std::fprintf(stderr, "ui: %.*s\n", static_cast<int>(text.size()), text.data());
      }) {}

Window::~Window() {
  posted_->close();
  hovered_ = pressed_ = focused_ = nullptr;
  root_.reset();
}

void Window::set_title(std::string title) {
  title_ = std::move(title);
  backend_.window_changed();
}

void Window::set_size(Size client_size) {
  size_ = client_size;
  backend_.window_changed();
  backend_.widget_changed(*root_);
}

void Window::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  backend_.close();
}

TimerId Window::after(int delay_ms, std::function<void()> fn) {
  const TimerId id = timers_.add(backend_.now_ms() + (delay_ms > 0 ? delay_ms : 0), std::move(fn));
  backend_.timers_changed();
  return id;
}

void Window::cancel(TimerId id) {
  if (timers_.cancel(id)) backend_.timers_changed();
}

void Window::set_failure_reporter(std::function<void(std::string_view)> reporter) {
  report_ = std::move(reporter);
}

void Window::run_guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    report_(e.what());
  } catch (...) {
    report_("unknown failure");
  }
}

void Window::run_posted() {
  for (auto& closure : posted_->take_all()) {
    if (destroyed_) return;
    run_guarded(closure);
  }
}

void Window::run_due_timers() {
  for (auto& fn : timers_.take_due(backend_.now_ms())) {
    if (destroyed_) return;
    run_guarded(fn);
  }
  backend_.timers_changed();
}

Widget* Window::widget_at(Point p) const {
  return deepest_at(*root_, p, {0, 0, size_.width, size_.height});
}

Widget* Window::click_target_at(Point p) const {
  for (Widget* w = widget_at(p); w; w = w->parent()) {
    if (w->kind() == WidgetKind::button || w->kind() == WidgetKind::check_box ||
        w->has_click_handler()) {
      return w;
    }
  }
  return nullptr;
}

Cursor Window::cursor_at(Point p) const {
  for (Widget* w = widget_at(p); w; w = w->parent()) {
    if (w->cursor() != Cursor::arrow) return w->cursor();
  }
  return Cursor::arrow;
}

void Window::set_hovered(Widget* widget) {
  if (widget == hovered_) return;
  Widget* old = hovered_;
  hovered_ = widget;
  if (old) backend_.widget_changed(*old);
  if (widget) backend_.widget_changed(*widget);
}

void Window::pointer_moved(Point p) { set_hovered(widget_at(p)); }

void Window::pointer_left() { set_hovered(nullptr); }

void Window::pointer_pressed(Point p) {
  set_hovered(widget_at(p));
  pressed_ = click_target_at(p);
}

void Window::pointer_released(Point p) {
  Widget* pressed = std::exchange(pressed_, nullptr);
  if (!pressed || click_target_at(p) != pressed || !pressed->accepts_click()) return;
  run_guarded([pressed] { pressed->clicked(); });
}

void Window::forget(const Widget& widget) {
  if (hovered_ == &widget) hovered_ = nullptr;
  if (pressed_ == &widget) pressed_ = nullptr;
  if (focused_ == &widget) {
    focused_ = nullptr;
    backend_.focus_changed(nullptr);
  }
}

}  // namespace orvelle::ui
