// Window size and colours shared by the window and its pages.
#pragma once

namespace orvelle::app {

inline constexpr int WIN_W = 640;
inline constexpr int WIN_H = 500;
inline constexpr int BANNER_H = 65;

inline constexpr const char* DARK_BG = "#2c2c32";
inline constexpr const char* PANEL_BG = "#35343e";
inline constexpr const char* BANNER_BG = PANEL_BG;
inline constexpr const char* ACCENT = "#da7756";
inline constexpr const char* ACCENT_HOVER = "#c4694a";
inline constexpr const char* SUCCESS = "#4ade80";
inline constexpr const char* ERROR_COL = "#f87171";
inline constexpr const char* WARN_COL = "#fbbf24";
inline constexpr const char* TEXT_MUTED = "#8b8a8e";
inline constexpr const char* TEXT_LIGHT = "#e4e4e7";
inline constexpr const char* CARD_BG = "#3a3a44";
inline constexpr const char* CARD_SELECTED = "#504040";
inline constexpr const char* CARD_BORDER_SELECTED = "#da7756";

}  // namespace orvelle::app
