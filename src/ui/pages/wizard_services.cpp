#include "ui/pages/wizard_services.h"

#include <thread>
#include <utility>

#include "app/config_manager.h"
#include "app/resources.h"
#include "app/system_worker_steps.h"
#include "app/usage_reporter.h"
#include "platform/shell.h"

#ifdef ORVELLE_TESTING_HOOKS
#include <stdexcept>

#include "app/endpoints.h"
#include "app/installer_signature.h"
#include "app/service_endpoints.h"
#include "core/path_text.h"
#include "platform/environment.h"
#include "platform/file_open.h"
#endif

namespace orvelle::ui::pages {

namespace {

// Tests run the real program against servers on loopback: ORVELLE_TEST_ENDPOINTS names a file
// in the console's --endpoints format, and ORVELLE_TEST_TRUST_INSTALLERS=1 accepts the unsigned
// installers those servers hand out as if their expected publisher had signed them.
app::Endpoints endpoints_for_this_run() {
#ifdef ORVELLE_TESTING_HOOKS
  if (platform::get_env("ORVELLE_TEST_TRUST_INSTALLERS") == "1") {
    app::set_installer_verifier_for_testing([](const platform::ReadLockedFile& file) {
      const bool msi = file.path().extension() == ".msi";
      return platform::AuthenticodeResult{
          true, msi ? app::NODE_MSI_PUBLISHERS.front() : app::GIT_SETUP_PUBLISHERS.front(), ""};
    });
  }
  const std::string file = platform::get_env("ORVELLE_TEST_ENDPOINTS");
  if (!file.empty()) {
    const auto text = platform::read_file(core::utf8_to_path(file));
    if (!text) throw std::runtime_error("cannot read the endpoints file " + file);
    app::Endpoints endpoints = app::load_endpoints_json(*text);
    if (!endpoints.service.empty()) app::set_service_base_url(endpoints.service);
    return endpoints;
  }
#endif
  return {};
}

}  // namespace

WizardServices system_wizard_services() {
  WizardServices s;
  s.check_items = app::check_items();
  s.steps = std::make_shared<app::SystemWorkerSteps>(endpoints_for_this_run());
  s.repair_checks = app::system_repair_checks();
  s.run_in_background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  s.fetch_info = [](app::VersionReadyCallback cb) { app::fetch_info(std::move(cb)); };
  s.get_notice = [] { return app::get_notice(); };
  s.report_startup = [] { app::report_startup(); };
  s.get_providers = [] { return app::get_providers(); };
  s.is_config_loading = [] { return app::is_config_loading(); };
  s.open_url = [](const std::string& url) { platform::open_url_in_browser(url); };
  s.test_connection = [](const std::string& base_url, const std::string& api_key, const std::string& model,
                         const std::string& test_path) {
    return app::test_connection(base_url, api_key, model, test_path);
  };
  s.save_model_config = [](const ProviderSettings& p) {
    app::save_model_config(p.base_url, p.api_key, p.sonnet_model, p.opus_model, p.haiku_model, p.provider_name,
                           p.default_model);
  };
  s.report_success = [](const std::string& provider) { app::report_success(provider); };
  s.download_update = [](const std::string& url, const std::string& sha256,
                         const app::UpdateProgress& progress) {
    return app::download_update(url, sha256, progress);
  };
  s.apply_update = [](const core::FilePath& exe) { app::apply_update(exe); };
  s.banner_png = app::read_packaged_resource("assets/banner.png");
  return s;
}

}  // namespace orvelle::ui::pages
