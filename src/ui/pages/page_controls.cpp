#include "ui/pages/page_controls.h"

#include <utility>

#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

Button& add_next_button(Frame& parent, std::function<void()> command) {
  Button& next = parent.add<Button>()
                     .text("下一步")
                     .font(FONT_BTN_BOLD)
                     .colors(col(app::ACCENT), color(ACCENT_HOVER))
                     .text_color(WHITE)
                     .enabled(false)
                     .command(std::move(command));
  next.set_size(140, 40);
  return next;
}

Label& add_link(Frame& parent, std::string text, const Font& font, std::function<void()> on_click) {
  Label& link = parent.add<Label>().text(std::move(text)).font(font).color(col(LINK_COL));
  link.set_cursor(Cursor::hand);
  link.on_click(std::move(on_click));
  return link;
}

}  // namespace orvelle::ui::pages
