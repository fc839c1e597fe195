// Test-only: how a test points the real wizard at servers on loopback.
//   ORVELLE_TEST_ENDPOINTS=<file>      the download hosts and the service, in the console's
//                                      --endpoints format;
//   ORVELLE_TEST_TRUST_INSTALLERS=1    the unsigned installers those servers hand out count as
//                                      signed by their expected publisher.
#pragma once

#include "app/download/endpoints.h"

namespace orvelle::ui::test_driver {

// Reads both variables; applies the service host and the installer trust they ask for and
// returns the endpoints (empty members where the test sets none).
app::Endpoints endpoints_from_test_environment();

}  // namespace orvelle::ui::test_driver
