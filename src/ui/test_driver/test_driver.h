// Test-only: lets a test run the real wizard window from a script (clicks, typing, waiting for
// texts, screenshots). This folder is its own library, built and linked only when the build
// has ORVELLE_TESTING_HOOKS; the files users get contain none of it.
#pragma once

namespace orvelle::ui::win32 {

class WizardWindow;

// Called on the UI thread once the window is shown and the first page is built. Does nothing
// unless the environment asks for it:
//   ORVELLE_STARTUP_REPORT=<file>  once the first paint has ended, writes the start-up figures
//                                  (ui/win32/test_driver_startup.h) to the file and ends the program;
//   ORVELLE_UI_SCRIPT=<file>       runs that script (ui/test_driver/ui_script.h) on the UI thread: mouse
//                                  messages at a widget's middle, characters to the native
//                                  field of an entry, key presses where the keyboard is (real
//                                  input while the window is in the foreground, else messages
//                                  to the window with the keyboard), captures of the client area as BMP files
//                                  (a relative name is taken beside the script). A failure
//                                  writes "ui script failed: <line and reason>" to standard
//                                  error and ends the program with 1 (2 for a script that
//                                  cannot be read); "exit N" ends it with N.
void attach_test_driver(WizardWindow& host);

}  // namespace orvelle::ui::win32
