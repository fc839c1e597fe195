/*
 * Turns pointer and key input into hover, press, click and focus changes on one widget tree, and
 * runs due timers and posted closures. Pointer input starts with a hit test and then climbs
 * parents to find what reacts; keys start at the focused widget and climb the same way. Handlers,
 * timers and closures run through run_guarded(), so an exception goes to the reporter instead of
 * the caller. Hover, press and focus are raw pointers into the tree, which forget() clears for a
 * given widget.
 */
#include "ui/window.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "ui/focus_order.h"
#include "ui/reading_order.h"

namespace orvelle::ui {
namespace {

// `rect` is the widget's box in window coordinates, while child.rect() is relative to its parent:
// a child at (5, 5) in a parent at (10, 20) is tested at (15, 25). Children are tried last to
// first, so the later one wins an overlap. A point outside the parent never reaches its children.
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
        // A string_view need not end in a null, so the length is passed explicitly.
        std::fprintf(stderr, "ui: %.*s\n", static_cast<int>(text.size()), text.data());
      }) {}

Window::~Window() {
  // Posters share this queue and can outlive the window, and its wake callback refers to the
  // backend, so it is closed first.
  posted_->close();
  // Cleared before the tree goes, so a forget() during teardown matches nothing and does not call
  // the backend.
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

void Window::set_failure_reporter(std::function<void(std::string_view)> reporter) { report_ = std::move(reporter); }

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
    // An earlier closure may have destroyed the window; the rest of the batch is then not run.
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

Widget* Window::widget_at(Point p) const { return deepest_at(*root_, p, {0, 0, size_.width, size_.height}); }

Widget* Window::click_target_at(Point p) const {
  for (Widget* w = widget_at(p); w; w = w->parent()) {
    // A button stops the climb even when it accepts no clicks, so a press on it never counts for a
    // clickable ancestor.
    if (w->kind() == WidgetKind::button || w->kind() == WidgetKind::check_box || w->has_click_handler()) {
      return w;
    }
  }
  return nullptr;
}

Cursor Window::cursor_at(Point p) const {
  for (Widget* w = widget_at(p); w; w = w->parent()) {
    // Arrow means no choice of its own, so the nearest ancestor with another cursor decides.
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
  Widget* under = widget_at(p);
  set_hovered(under);
  pressed_ = click_target_at(p);
  show_focus(false);
  // As on Windows, pressing a control gives it the keyboard; pressing anything else takes the
  // keyboard out of a field.
  if (under && under->kind() == WidgetKind::entry) {
    focus(under);
  } else if (pressed_ && is_focus_stop(*pressed_)) {
    focus(pressed_);
  } else if (focused_ && focused_->kind() == WidgetKind::entry) {
    focus(nullptr);
  }
}

void Window::pointer_released(Point p) {
  // Cleared before the handler runs. A click needs press and release to resolve to the same
  // target: pressing one button and releasing over another does nothing.
  Widget* pressed = std::exchange(pressed_, nullptr);
  if (!pressed || click_target_at(p) != pressed || !pressed->accepts_click()) return;
  run_guarded([pressed] { pressed->clicked(); });
}

void Window::focus(Widget* widget) {
  lost_at_.reset();
  if (widget == focused_) return;
  Widget* old = std::exchange(focused_, widget);
  if (old) backend_.widget_changed(*old);
  if (widget) backend_.widget_changed(*widget);
  backend_.focus_changed(widget);
}

void Window::show_focus(bool visible) {
  if (visible == focus_visible_) return;
  focus_visible_ = visible;
  if (focused_) backend_.widget_changed(*focused_);
}

void Window::entry_focused(Entry& entry) {
  if (focused_ == &entry) return;
  lost_at_.reset();
  Widget* old = std::exchange(focused_, &entry);
  focus_visible_ = false;
  if (old) backend_.widget_changed(*old);
  backend_.widget_changed(entry);
}

void Window::focus_unavailable(const Widget& widget) {
  bool inside = false;
  for (const Widget* w = focused_; w && !inside; w = w->parent()) inside = w == &widget;
  if (!inside) return;
  const Rect was = focused_->window_rect();
  Widget* shown = focused_->parent();
  while (shown && !shown->is_visible()) shown = shown->parent();
  focus(shown);
  // Set after focus(), which resets it.
  lost_at_ = was;
}

void Window::move_focus(bool backwards) {
  std::vector<Widget*> stops = focus_order(*root_);
  if (stops.empty()) return;
  const std::size_t n = stops.size();
  std::size_t next = backwards ? n - 1 : 0;
  if (const auto it = std::find(stops.begin(), stops.end(), focused_); it != stops.end()) {
    const std::size_t at = static_cast<std::size_t>(it - stops.begin());
    // Adding n - 1 steps back without unsigned wrap-around: with n = 4, index 0 goes to 3.
    next = backwards ? (at + n - 1) % n : (at + 1) % n;
  } else if (lost_at_) {
    // Where the lost stop would read among the others: the ones around it come next.
    std::vector<Rect> boxes;
    for (Widget* w : stops) boxes.push_back(w->window_rect());
    boxes.push_back(*lost_at_);
    const std::vector<std::size_t> order = reading_order(boxes);
    // Index n is the lost box, added last. With three stops and order {0, 3, 1, 2}, `at` is 1:
    // forwards gives stop 1, backwards (1 + 3) % 4 gives stop 0.
    const std::size_t at = static_cast<std::size_t>(std::find(order.begin(), order.end(), n) - order.begin());
    const std::size_t step = backwards ? order.size() - 1 : 1;
    next = order[(at + step) % order.size()];
  }
  focus(stops[next]);
}

bool Window::key_pressed(Key key, bool shift) {
  show_focus(true);
  if (key == Key::tab) {
    move_focus(shift);
    return true;
  }
  for (Widget* w = focused_; w; w = w->parent()) {
    bool used = false;
    run_guarded([&] { used = w->key_pressed(key); });
    if (used) return true;
  }
  // Read again here because a key handler may have moved the focus.
  Widget* target = focused_;
  if (!target || (key != Key::enter && key != Key::space) || !target->is_visible() || !is_focus_stop(*target)) {
    return false;
  }
  if (target->kind() == WidgetKind::entry || (target->kind() == WidgetKind::check_box && key != Key::space)) {
    return false;
  }
  run_guarded([target] { target->clicked(); });
  return true;
}

// Matches this one widget, not its descendants.
void Window::forget(const Widget& widget) {
  if (hovered_ == &widget) hovered_ = nullptr;
  if (pressed_ == &widget) pressed_ = nullptr;
  if (focused_ == &widget) {
    focused_ = nullptr;
    backend_.focus_changed(nullptr);
  }
}

}  // namespace orvelle::ui
