// Which widgets take the keyboard, and in what order Tab visits them.
#pragma once

#include <vector>

#include "ui/widget.h"

namespace orvelle::ui {

// A stop for Tab: an enabled button or check box, an entry, or anything else a click does
// something on (a link, a card, a toggle). What lies inside such a widget is part of it, not a
// stop of its own. Visibility is not judged here.
bool is_focus_stop(const Widget& widget);

// The visible stops under `root` in reading order.
std::vector<Widget*> focus_order(Widget& root);

}  // namespace orvelle::ui
