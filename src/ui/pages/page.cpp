#include "ui/pages/page.h"

#include <utility>

#include "ui/pages/wizard.h"
#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

Page::Page(Frame& content, Wizard& wizard) : wizard_(wizard), frame_(content.add<Frame>().fill(col(app::PANEL_BG))) {}

void Page::focus_main_action_if_idle() {
  Window& window = wizard_.window();
  if (!frame_.is_visible()) return;
  Widget* focused = window.focused();
  if (focused && focused != &frame_) return;
  window.focus(main_action() ? main_action() : &frame_);
}

void Page::leave_on_escape(std::function<void()> leave) {
  frame_.on_key([leave = std::move(leave)](Key key) {
    if (key != Key::escape) return false;
    leave();
    return true;
  });
}

}  // namespace orvelle::ui::pages
