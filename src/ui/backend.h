// What the widget model asks of the system that shows it. The Win32 backend paints and feeds
// real input; the headless one measures text by a fixed rule and lets tests feed input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/geometry.h"
#include "ui/style.h"

namespace orvelle::ui {

class Image;
class Widget;

class Backend {
 public:
  virtual ~Backend() = default;

  // Size of `text` in `font`; lines break at "\n" and, when wrap_width > 0, wherever a line
  // would grow wider than wrap_width.
  virtual Size measure_text(const Font& font, std::string_view text, int wrap_width) const = 0;

  // Takes the picture (PNG bytes) of an image widget; false when it is not a readable image.
  virtual bool load_image(const Image& image, const std::string& png) = 0;

  // Something the widget shows has changed (text, colour, placement, visibility, order).
  virtual void widget_changed(Widget& widget) = 0;

  // Called for a widget and then for each of its descendants just before they are destroyed.
  virtual void widget_removed(Widget& widget) = 0;

  // Title or client size changed.
  virtual void window_changed() = 0;

  // The earliest timer may have changed.
  virtual void timers_changed() = 0;

  // A closure has been posted. Called from any thread.
  virtual void wake() = 0;

  // Milliseconds on a clock that only moves forward.
  virtual std::int64_t now_ms() const = 0;

  // The window has been asked to go away: the event loop ends.
  virtual void close() = 0;

  // The keyboard has moved to `widget` (nullptr: to the window itself). A backend with native
  // fields gives the keyboard to the entry's field, and tells assistive technology.
  virtual void focus_changed(Widget* widget) { (void)widget; }

  // What `widget` says has changed in a way a person who cannot see the window must hear at
  // once: the text of a live label (a status line), the value of a progress bar, or the state
  // of a control (checked, selected, enabled).
  virtual void announce(Widget& widget) { (void)widget; }
};

}  // namespace orvelle::ui
