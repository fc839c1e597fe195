/*
 * Applies the installer trust first, then loads the endpoints file if one is named and sets its
 * service address before handing the endpoints back.
 */
#include "ui/test_driver/test_run_overrides.h"

#include <string>

#include "app/download/endpoints.h"
#include "app/node_git/node_git_steps.h"
#include "app/remote/service_endpoints.h"
#include "core/path_text.h"
#include "platform/environment.h"

namespace orvelle::ui::test_driver {

app::Endpoints endpoints_from_test_environment() {
  // Comes before the early return, so it runs even when no endpoints file is named.
  app::trust_test_installers_when_asked();
  const std::string file = platform::get_env("ORVELLE_TEST_ENDPOINTS");
  if (file.empty()) return {};
  app::Endpoints endpoints = app::load_endpoints_file(core::utf8_to_path(file));
  if (!endpoints.service.empty()) app::set_service_base_url(endpoints.service);
  return endpoints;
}

}  // namespace orvelle::ui::test_driver
