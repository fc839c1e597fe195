// Fonts, page identifiers and colour shorthands the wizard's pages share. The colour values
// themselves live in ui/theme.h with the window size, so the console front end agrees.
#pragma once

#include <string_view>

#include "ui/pages/page_id.h"
#include "ui/style.h"
#include "ui/theme.h"

namespace orvelle::ui::pages {

inline const Font FONT_BANNER_TITLE{"Segoe UI", 18, true};
inline const Font FONT_PAGE_TITLE{"Segoe UI", 16, true};
inline const Font FONT_BODY{"Segoe UI", 13, false};
inline const Font FONT_LABEL{"Segoe UI", 13, true};
inline const Font FONT_STEP_DETAIL{"Segoe UI", 12, false};
inline const Font FONT_BTN{"Segoe UI", 13, false};
inline const Font FONT_BTN_BOLD{"Segoe UI", 14, true};
inline const Font FONT_STEP_ICON{"Segoe UI", 15, false};

// Every ACCENT-coloured button and check box darkens to this under the pointer.
inline constexpr const char* ACCENT_HOVER = "#c4694a";

// Clickable text: "上一步", "自定义", the advanced-settings toggle, the card list's arrows.
inline constexpr const char* LINK_COL = "#d4a574";

// Shorthand for the "#rrggbb" constants of ui/theme.h.
inline Color col(std::string_view hex) { return color(hex); }

}  // namespace orvelle::ui::pages
