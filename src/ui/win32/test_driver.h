// Test-only: lets a test run the real wizard window from a script (clicks, typing, waiting for
// texts, screenshots). Present only in builds with ORVELLE_TESTING_HOOKS; a release build has
// neither the declaration's caller nor any way to reach it.
#pragma once

#ifdef ORVELLE_TESTING_HOOKS

#include <windows.h>

#include "ui/window.h"

namespace orvelle::ui::win32 {

// Starts the driver when the environment names a script; otherwise does nothing. Called on the
// UI thread once the window is shown and the first page is built.
void attach_test_driver(Window& window, HWND hwnd);

}  // namespace orvelle::ui::win32

#endif
