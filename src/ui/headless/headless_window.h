// A window that nobody sees: tests build pages on it, drive it as a person would (click,
// type, release a key), move its clock by hand and read back what it would show.
//
// Text is measured by a fixed rule so that layouts are the same on every machine: a character
// below U+0080 is 3/5 of the font size wide, any other character as wide as the font size;
// a line is 4/3 of the font size high (rounded up). Images are accepted when they carry a PNG
// signature and header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/window.h"

namespace orvelle::ui::headless {

class HeadlessWindow final : private Backend {
 public:
  explicit HeadlessWindow(Size client_size = {640, 500});
  ~HeadlessWindow() override;

  Window& window() { return window_; }

  // ---- driving ----
  // Press and release the left button over the middle of the widget. The widget must be
  // visible; what receives the click is whatever lies on top at that point.
  void click(const Widget& widget);
  void click_at(Point p);
  void move_pointer_to(const Widget& widget);
  void move_pointer_away();
  // Types `text` at the end of the field (ignored by a read-only field), releasing one key per
  // character typed.
  void type(Entry& entry, std::string_view text);
  // Empties the field as a person would (select all, delete), with one key release.
  void clear(Entry& entry);
  void release_key(Entry& entry);
  // A key pressed while the window has the keyboard (see Window::key_pressed); true when used.
  bool press(Key key, bool shift = false) { return window_.key_pressed(key, shift); }
  // Replaces the field's text with no key pressed, as a paste or cut with the mouse or the
  // context menu, or an input method's candidate picked with the mouse, does.
  void edit_without_keys(Entry& entry, std::string text);
  // Runs posted closures and moves the clock forward by `ms`, running each timer at its due
  // time in due order, together with whatever those closures and timers post or arm in turn.
  void advance(int ms);
  // Runs the closures posted so far (and those they post).
  void run_posted();
  std::int64_t now() const { return now_ms_; }

  // ---- inspecting ----
  bool closed() const { return closed_; }
  // Failures reported by handlers, timers and posted closures, oldest first.
  const std::vector<std::string>& failures() const { return failures_; }
  // The visible label, button or check box showing exactly `text`, topmost first; or nothing.
  Widget* find_text(std::string_view text);
  // What was read out to assistive technology, oldest first: the widget's id and its words.
  struct Announcement {
    std::uint32_t id;
    std::string text;
    bool operator==(const Announcement&) const = default;
  };
  const std::vector<Announcement>& announcements() const { return announcements_; }
  void clear_announcements() { announcements_.clear(); }

  // The fixed measuring rule, for tests that compute expected sizes.
  static Size text_size(const Font& font, std::string_view text, int wrap_width);

 private:
  Size measure_text(const Font& font, std::string_view text, int wrap_width) const override;
  bool load_image(const Image& image, const std::string& png) override;
  void widget_changed(Widget&) override {}
  void widget_removed(Widget&) override {}
  void window_changed() override {}
  void timers_changed() override {}
  void wake() override {}
  std::int64_t now_ms() const override { return now_ms_; }
  void close() override { closed_ = true; }
  void announce(Widget& widget) override;

  std::int64_t now_ms_ = 0;
  bool closed_ = false;
  std::vector<std::string> failures_;
  std::vector<Announcement> announcements_;
  Window window_;  // last: it calls back into the members above
};

}  // namespace orvelle::ui::headless
