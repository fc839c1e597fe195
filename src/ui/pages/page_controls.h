// Controls several pages build alike: the accent "下一步" button and the clickable text links.
#pragma once

#include <functional>
#include <string>

#include "ui/widgets.h"

namespace orvelle::ui::pages {

// "下一步" in the accent colour, 140 × 40, disabled until the page enables it.
Button& add_next_button(Frame& parent, std::function<void()> command);

// Text in the link colour with the hand cursor that runs `on_click` when clicked.
Label& add_link(Frame& parent, std::string text, const Font& font, std::function<void()> on_click);

}  // namespace orvelle::ui::pages
