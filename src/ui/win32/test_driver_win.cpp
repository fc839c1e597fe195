#include "ui/win32/test_driver.h"

#ifdef ORVELLE_TESTING_HOOKS

namespace orvelle::ui::win32 {

void attach_test_driver(Window&, HWND) {}

}  // namespace orvelle::ui::win32

#endif
