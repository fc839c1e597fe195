// TEST_MODE: set once at start-up (config.ini "mode=test"), before any other thread exists,
// and only read afterwards; it selects the test host of the program's web service.
#pragma once

#include <atomic>

namespace orvelle::app {

inline std::atomic<bool> TEST_MODE{false};

}  // namespace orvelle::app
