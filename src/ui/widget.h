// The base of every widget: a node of the window's widget tree with a size, a placement in its
// parent, visibility, stacking order, a cursor and a click binding. Widgets are created only
// through a parent's add<T>() and are owned by that parent; references to them stay valid
// until the widget (or an ancestor) is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/key.h"
#include "ui/style.h"

namespace orvelle::ui {

class Window;

enum class WidgetKind { frame, label, image, button, entry, check_box, progress_bar };

class Widget {
 public:
  // Only a parent (or the window, for the root) can make one of these.
  class Init {
    Init(Window& w, Widget* p) : window(&w), parent(p) {}
    Window* window;
    Widget* parent;
    friend class Widget;
    friend class Window;
  };

  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  WidgetKind kind() const { return kind_; }
  // Positive, below 2^31, and used by no other widget of this process while this one
  // lives: assistive technology names the widget by it between calls and in events.
  std::uint32_t id() const { return id_; }
  Window& window() const { return *window_; }
  Widget* parent() const { return parent_; }
  // In stacking order: later children lie on top of earlier ones.
  const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }

  template <typename W>
  W& add() {
    auto child = std::make_unique<W>(Init(*window_, this));
    W& ref = *child;
    children_.push_back(std::move(child));
    changed();
    return ref;
  }

  // Destroys this widget and everything inside it. Not for the root.
  void destroy();
  void destroy_children();

  // Own size; 0 in either direction means the widget's natural extent in that direction.
  void set_size(int width, int height);
  Size requested_size() const { return requested_; }
  // The size the widget takes when its placement names none.
  Size own_size() const;

  // Puts the widget on its parent and shows it; the placement is kept for show().
  void place(const Placement& placement);
  // Takes the widget out of view; it keeps its state and its last placement.
  void hide();
  // Shows the widget again where it was last placed; nothing when it was never placed.
  void show();
  // Moves the widget above its siblings.
  void raise();

  const std::optional<Placement>& placement() const { return placement_; }
  bool is_placed() const { return shown_ && placement_.has_value(); }
  // Placed, and so is every ancestor: the widget can be seen.
  bool is_visible() const;

  // Rectangle relative to the parent, and relative to the window's client area.
  Rect rect() const;
  Rect window_rect() const;

  void set_cursor(Cursor cursor);
  Cursor cursor() const { return cursor_; }

  // A left click (press and release on the widget) runs `handler`. A click on a widget without a
  // handler goes to the nearest ancestor that has one.
  void on_click(std::function<void()> handler);
  bool has_click_handler() const { return static_cast<bool>(click_); }
  // False while a button or check box is disabled: it takes clicks but does nothing with them.
  virtual bool accepts_click() const { return true; }
  // What a click does; a button or check box adds its own effect.
  virtual void clicked();

  // The size the widget would like when nothing is requested.
  virtual Size natural_size() const = 0;

  // What assistive technology reads for the widget where its visible text does not say it
  // (an entry's caption); empty: the visible text.
  void set_accessible_name(std::string name) { accessible_name_ = std::move(name); }
  const std::string& accessible_name() const { return accessible_name_; }
  // The one choice picked among several alike (a provider card). Shown by the page's own
  // colours; the flag tells assistive technology.
  void set_selected(bool selected);
  bool selected() const { return selected_; }
  // A key pressed while this widget or one inside it has the keyboard; the handler returns
  // true when it used the key, false to offer it to the next widget out.
  void on_key(std::function<bool(Key)> handler);
  bool key_pressed(Key key);

 protected:
  Widget(const Init& init, WidgetKind kind);
  // Tells the backend that something shown has changed.
  void changed();
  // Sets a control's enabled flag: a control disabled gives up the keyboard, and a change is
  // told to assistive technology.
  void change_enabled(bool& flag, bool enabled);
  void run_handler(const std::function<void()>& handler);

 private:
  friend class Window;
  std::unique_ptr<Widget> detach_child(Widget& child);
  void notify_removed();

  WidgetKind kind_;
  std::uint32_t id_;
  Window* window_;
  Widget* parent_;
  std::vector<std::unique_ptr<Widget>> children_;
  Size requested_;
  std::optional<Placement> placement_;
  bool shown_ = false;
  Cursor cursor_ = Cursor::arrow;
  std::function<void()> click_;
  std::string accessible_name_;
  bool selected_ = false;
  std::function<bool(Key)> key_;
};

}  // namespace orvelle::ui
