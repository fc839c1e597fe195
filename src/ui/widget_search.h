// Finding widgets the way a person sees the window: only what is placed, with everything it
// sits in, counts; later widgets lie on top of earlier ones.
#pragma once

#include <string_view>
#include <vector>

#include "ui/window.h"

namespace orvelle::ui {

// `root` and every widget inside it that is shown, in tree order (topmost last).
std::vector<Widget*> visible_widgets(Widget& root);

// The visible label, button or check box showing exactly `text`, topmost first; nothing when
// none does.
Widget* find_visible_text(Window& window, std::string_view text);

}  // namespace orvelle::ui
