// The program's one top-level window: fixed client size, dark background, dark title bar.
// The window procedure lets no exception escape into the system's message dispatch.
#pragma once

#include <string>

#include "core/color.h"

namespace orvelle::ui::win32 {

struct MainWindowOptions {
  std::string title;            // UTF-8
  int client_width = 0;         // at 100 % scaling
  int client_height = 0;
  core::Rgb background;
  core::Rgb caption;            // caption colour where the system supports it
  int icon_resource_id = 0;     // 0: no icon
};

// Creates the window, shows it and runs the message loop until it is destroyed.
// Throws std::runtime_error when the window cannot be created.
void run_main_window(const MainWindowOptions& options);

}  // namespace orvelle::ui::win32
