// The portable half of a top-level window: its widget tree, title and client size, timers,
// closures posted from other threads, and the pointer logic (hover, press, click, cursor).
// A backend owns one Window, shows it, and feeds it time and input; pages only see this class.
// Everything here except post() and poster() belongs to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/backend.h"
#include "ui/geometry.h"
#include "ui/post_queue.h"
#include "ui/timer_queue.h"
#include "ui/widgets.h"

namespace orvelle::ui {

class Window {
 public:
  Window(Backend& backend, Size client_size);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The whole client area; pages and the banner are its descendants.
  Frame& root() { return *root_; }

  void set_title(std::string title);
  const std::string& title() const { return title_; }
  // Client area at 100 % scaling; the user cannot resize the window.
  void set_size(Size client_size);
  Size size() const { return size_; }

  // Ends the event loop; the window is gone once the loop returns.
  void destroy();
  bool destroyed() const { return destroyed_; }

  // Runs `fn` on the UI thread `delay_ms` from now, once.
  TimerId after(int delay_ms, std::function<void()> fn);
  void cancel(TimerId id);

  // From any thread: runs `closure` on the UI thread soon, after everything posted before it.
  void post(std::function<void()> closure) { posted_->post(std::move(closure)); }
  Poster poster() const { return Poster(posted_); }

  // Where failures of handlers, timers and posted closures are reported; they never end the
  // event loop. The default writes one line to standard error.
  void set_failure_reporter(std::function<void(std::string_view)> reporter);

  // ---- for backends ----
  Backend& backend() const { return backend_; }
  void run_posted();
  void run_due_timers();
  std::optional<std::int64_t> next_timer_due() const { return timers_.next_due(); }

  void pointer_moved(Point p);
  void pointer_left();
  void pointer_pressed(Point p);
  void pointer_released(Point p);
  // The widget under the pointer, and the one that a press there would click.
  Widget* hovered() const { return hovered_; }
  Widget* widget_at(Point p) const;
  Cursor cursor_at(Point p) const;

  // The widget that has the keyboard, or nullptr when the window itself has it.
  Widget* focused() const { return focused_; }
  // Whether the focus is drawn: from the first use of the keyboard until the pointer is used,
  // as Windows itself does it.
  bool focus_visible() const { return focus_visible_; }
  // Gives the keyboard to `widget` (nullptr: the window itself). Any widget may hold it, a
  // page's frame included; only Tab stops (ui/focus_order.h) show it.
  void focus(Widget* widget);
  // A key pressed in the window, or one a native field passes on. Tab and Shift+Tab move
  // through the visible stops in reading order, round at the ends. Any other key goes to the
  // focused widget's key handler and then to its ancestors'; when none uses it, Enter and
  // Space press the focused button, link or card and Space toggles a focused check box.
  // Shows the focus. True when the key was used.
  bool key_pressed(Key key, bool shift);
  // For backends: the native field of `entry` took the keyboard by a click.
  void entry_focused(Entry& entry);
  // For widgets: `widget` has been hidden or disabled. When it, or a widget inside it, has the
  // keyboard, the keyboard goes to the nearest ancestor still shown, and Tab goes on from
  // where the widget was.
  void focus_unavailable(const Widget& widget);

  // Runs a handler, reporting what it throws.
  void run_guarded(const std::function<void()>& fn);
  void forget(const Widget& widget);

 private:
  Widget* click_target_at(Point p) const;
  void set_hovered(Widget* widget);
  void show_focus(bool visible);
  void move_focus(bool backwards);

  Backend& backend_;
  std::unique_ptr<Frame> root_;
  std::string title_;
  Size size_;
  bool destroyed_ = false;
  TimerQueue timers_;
  std::shared_ptr<PostQueue> posted_;
  std::function<void(std::string_view)> report_;
  Widget* hovered_ = nullptr;
  Widget* pressed_ = nullptr;
  Widget* focused_ = nullptr;
  bool focus_visible_ = false;
  // Where the stop that last lost the keyboard to an ancestor was, for Tab to go on from.
  std::optional<Rect> lost_at_;
};

}  // namespace orvelle::ui
