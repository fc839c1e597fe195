// What every wizard page shares: a frame of PANEL_BG inside the content area, built once with
// all its widgets, and an optional operation that runs each time the page is shown.
#pragma once

#include <functional>
#include <memory>

#include "ui/widgets.h"

namespace orvelle::ui::pages {

class Wizard;

class Page {
 public:
  Page(Frame& content, Wizard& wizard);
  virtual ~Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  Frame& frame() { return frame_; }
  // Runs on every switch to the page, also to the page already shown.
  virtual void on_show() {}
  // What a keyboard user most likely does next on the page as it is now; the keyboard goes
  // there when the page is shown. nullptr: the page's frame takes the keyboard. Never an
  // entry: a field with the keyboard drops its placeholder for a caret, which would change
  // the page for someone using the mouse.
  virtual Widget* main_action() { return nullptr; }

 protected:
  // Gives the keyboard to the main action, unless the keyboard is already on one of the page's
  // controls: for a main action that appears while the page is shown.
  void focus_main_action_if_idle();
  // Esc on the page does what `leave` does (the page's "上一步" or "取消").
  void leave_on_escape(std::function<void()> leave);

  Wizard& wizard_;
  Frame& frame_;
  // Closures that a background thread hands to the UI thread hold a weak copy, so that one
  // arriving after the page is gone does nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orvelle::ui::pages
