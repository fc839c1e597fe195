// The wizard inside the program's one window: the banner strip, the content area with its eight
// pages (one shown at a time), the UI queue and the one installer worker, the 100 ms drain that
// hands the worker's records to the page shown, and the remote information that becomes the
// welcome page's banners.
//
// build_wizard is the one entry: give it a window (Win32 or headless) and the services, keep
// the result as long as the window lives.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/engine/installer_worker.h"
#include "app/engine/worker_message.h"
#include "ui/pages/page.h"
#include "ui/pages/wizard_services.h"
#include "ui/pages/wizard_theme.h"
#include "ui/window.h"

namespace orvelle::ui::pages {

class WelcomePage;
class InstallPage;
class CompletePage;
class UninstallPage;
class ModelSelectPage;
class ProviderConfigPage;
class CustomProviderPage;
class UpdatePage;

inline constexpr int QUEUE_POLL_MS = 100;

class Wizard {
 public:
  Wizard(Window& window, WizardServices services);
  ~Wizard();
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  void show_page(PageId index);
  // None until the first page is shown.
  std::optional<PageId> current_page() const { return current_page_; }
  // A page is built the first time it is needed, so start-up builds only the welcome page.
  Page& page(PageId index);

  WelcomePage& welcome();
  InstallPage& install();
  CompletePage& complete();
  UninstallPage& uninstall();
  ModelSelectPage& model_select();
  ProviderConfigPage& provider_config();
  CustomProviderPage& custom_provider();
  UpdatePage& update();

  app::UiQueue& q() { return *queue_; }
  // For background work that may still be running when the window is gone.
  std::shared_ptr<app::UiQueue> shared_queue() const { return queue_; }
  app::InstallerWorker& worker() { return *worker_; }
  Window& window() { return window_; }
  const WizardServices& services() const { return services_; }
  // Ends the event loop and with it the program.
  void destroy() { window_.destroy(); }

  // The callback handed to the remote information fetch; any thread.
  void on_config_ready(std::optional<nlohmann::ordered_json> latest);

  // The banner's widgets, for the window's first paint and for tests.
  Frame& banner() { return *banner_; }
  Frame& content() { return *content_; }

 private:
  void build_banner();
  std::unique_ptr<Page> make_page(PageId index);
  void poll_queue();
  void route(const app::WorkerMessage& message);
  void check_notice();
  static void deliver_config(std::optional<nlohmann::ordered_json> latest, const Poster& post,
                             const std::weak_ptr<int>& alive, Wizard* self);

  Window& window_;
  WizardServices services_;
  std::shared_ptr<app::UiQueue> queue_;
  std::unique_ptr<app::InstallerWorker> worker_;
  std::optional<PageId> current_page_;
  std::map<PageId, std::unique_ptr<Page>> pages_;
  Frame* banner_ = nullptr;
  Frame* content_ = nullptr;
  TimerId poll_timer_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

std::unique_ptr<Wizard> build_wizard(Window& window, WizardServices services);

}  // namespace orvelle::ui::pages
