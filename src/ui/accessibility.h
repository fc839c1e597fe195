// The window as assistive technology (a screen reader) reads it: a flat list of the controls
// and texts that can be seen, each with a role, a name, a value and states. The wizard paints
// its controls itself, so this list is the only way such a reader learns what is there.
//
// Rules: a label or frame with a click handler is one control (a link, or an option such as a
// provider card) and everything inside it is read as part of its name; plain frames and images
// are not read; an entry is named by the caption its page gives it (else its placeholder) and a
// masked one never tells its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/window.h"

namespace orvelle::ui {

enum class AccessibleRole { push_button, link, option, check_box, editable_text, progress_bar, static_text };

struct AccessibleStates {
  bool focusable = false;
  bool focused = false;
  bool unavailable = false;  // disabled
  bool checked = false;
  bool selected = false;
  bool read_only = false;
  bool is_protected = false;  // masked: its text is never told
  bool live = false;          // changes are read out as they happen

  bool operator==(const AccessibleStates&) const = default;
};

struct AccessibleItem {
  Widget* widget = nullptr;
  std::uint32_t id = 0;
  AccessibleRole role = AccessibleRole::static_text;
  std::string name;
  // Nothing when the item has no value or must not tell it.
  std::optional<std::string> value;
  AccessibleStates states;
  Rect rect;  // in the window's client area, at 100 %
};

// The items of everything visible in `window`, in reading order.
std::vector<AccessibleItem> accessible_items(Window& window);

// The item a widget is read as; nothing for a widget that is not read (a plain frame, an
// image, an empty label), and for one folded into a clickable ancestor's name.
std::optional<AccessibleItem> accessible_item(Widget& widget);

// The visible item with `id`, if there is one now.
std::optional<AccessibleItem> find_accessible_item(Window& window, std::uint32_t id);

// The name of what the item's default action does ("按下" a button); "" for none.
std::string default_action_name(const AccessibleItem& item);

// Runs the default action of the visible item `id` soon, on the UI thread, as a click on it
// would: a button is pressed, a check box toggled, a link or option clicked. Later, because
// the reader that asks must not wait for what the click starts. False when the item has no
// default action now or is disabled.
bool do_default_action(Window& window, std::uint32_t id);

// What is read out when `widget` announces a change (Backend::announce): a label's text, a
// progress bar's value, or the name of a control whose state changed. Nothing while the
// widget cannot be seen.
std::optional<std::string> announcement(Widget& widget);

// A progress bar's value as it is read: whole percent followed by "%".
std::string progress_text(double value);

}  // namespace orvelle::ui
