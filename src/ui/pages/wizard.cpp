#include "ui/pages/wizard.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/constants.h"
#include "app/installer_log.h"
#include "core/json/truth.h"
#include "ui/pages/complete_page.h"
#include "ui/pages/install_page.h"
#include "ui/pages/model_select_page.h"
#include "ui/pages/provider_key_pages.h"
#include "ui/pages/uninstall_page.h"
#include "ui/pages/update_page.h"
#include "ui/pages/welcome_page.h"
#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

namespace {

// Shown in the banner's top-right corner, over the picture or the fallback title.
constexpr const char* ATTRIBUTION = "for Claude Code";

template <typename P>
P& page_as(Wizard& wizard, PageId index) {
  return static_cast<P&>(wizard.page(index));
}

}  // namespace

Wizard::Wizard(Window& window, WizardServices services) : window_(window), services_(std::move(services)) {
  window_.set_title(std::string(app::APP_NAME) + " v" + app::APP_VERSION);
  window_.set_size({app::WIN_W, app::WIN_H});
  window_.root().fill(col(app::DARK_BG));

  queue_ = std::make_shared<app::UiQueue>();
  worker_ = std::make_unique<app::InstallerWorker>(*queue_, services_.components);

  build_banner();
  content_ = &window_.root().add<Frame>().fill(col(app::DARK_BG));
  content_->place({.y = app::BANNER_H, .height = -app::BANNER_H, .relwidth = 1, .relheight = 1});

  show_page(PAGE_WELCOME);
  poll_timer_ = window_.after(QUEUE_POLL_MS, [this] { poll_queue(); });
  if (services_.report_startup) services_.report_startup();
  // Last: its answer posts work for the welcome page, which must exist by then.
  if (services_.fetch_info) {
    // The fetch thread may outlive this object: it holds only the poster and a weak token.
    services_.fetch_info([this, poster = window_.poster(),
                          alive = std::weak_ptr<int>(alive_)](std::optional<nlohmann::ordered_json> latest) {
      deliver_config(std::move(latest), poster, alive, this);
    });
  }
}

Wizard::~Wizard() {
  window_.cancel(poll_timer_);
  alive_.reset();
  pages_.clear();
  if (content_) content_->destroy();
  if (banner_) banner_->destroy();
}

Page& Wizard::page(PageId index) {
  auto it = pages_.find(index);
  if (it == pages_.end()) it = pages_.emplace(index, make_page(index)).first;
  return *it->second;
}

std::unique_ptr<Page> Wizard::make_page(PageId index) {
  switch (index) {
    case PAGE_WELCOME: return std::make_unique<WelcomePage>(*content_, *this);
    case PAGE_INSTALL: return std::make_unique<InstallPage>(*content_, *this);
    case PAGE_COMPLETE: return std::make_unique<CompletePage>(*content_, *this);
    case PAGE_UNINSTALL: return std::make_unique<UninstallPage>(*content_, *this);
    case PAGE_MODEL_SELECT: return std::make_unique<ModelSelectPage>(*content_, *this);
    case PAGE_PROVIDER_CONFIG: return std::make_unique<ProviderConfigPage>(*content_, *this);
    case PAGE_CUSTOM_PROVIDER: return std::make_unique<CustomProviderPage>(*content_, *this);
    case PAGE_UPDATE: return std::make_unique<UpdatePage>(*content_, *this);
  }
  throw std::out_of_range("no page " + std::to_string(static_cast<int>(index)));
}

WelcomePage& Wizard::welcome() { return page_as<WelcomePage>(*this, PAGE_WELCOME); }
InstallPage& Wizard::install() { return page_as<InstallPage>(*this, PAGE_INSTALL); }
CompletePage& Wizard::complete() { return page_as<CompletePage>(*this, PAGE_COMPLETE); }
UninstallPage& Wizard::uninstall() { return page_as<UninstallPage>(*this, PAGE_UNINSTALL); }
ModelSelectPage& Wizard::model_select() { return page_as<ModelSelectPage>(*this, PAGE_MODEL_SELECT); }
ProviderConfigPage& Wizard::provider_config() { return page_as<ProviderConfigPage>(*this, PAGE_PROVIDER_CONFIG); }
CustomProviderPage& Wizard::custom_provider() { return page_as<CustomProviderPage>(*this, PAGE_CUSTOM_PROVIDER); }
UpdatePage& Wizard::update() { return page_as<UpdatePage>(*this, PAGE_UPDATE); }

void Wizard::build_banner() {
  banner_ = &window_.root().add<Frame>().fill(col(app::BANNER_BG));
  banner_->place({.height = app::BANNER_H, .relwidth = 1});
  bool shown = false;
  if (services_.banner_png) {
    auto& image = banner_->add<Image>();
    shown = image.set_png(*services_.banner_png, {app::WIN_W, app::BANNER_H});
    if (shown) {
      image.place({});
    } else {
      image.destroy();
    }
  }
  if (!shown) {
    banner_->add<Label>().text(app::APP_NAME).font(FONT_BANNER_TITLE).color(WHITE).place({.x = 20, .y = 14});
  }
  banner_->add<Label>()
      .text(ATTRIBUTION)
      .font(FONT_BANNER_TITLE)
      .color(col(app::TEXT_MUTED))
      .place({.x = -20, .y = 20, .relx = 1.0, .anchor = Anchor::ne});
}

void Wizard::show_page(PageId index) {
  Page& shown = page(index);
  for (auto& [id, built] : pages_) {
    if (built.get() != &shown) built->frame().hide();
  }
  shown.frame().place({.relwidth = 1, .relheight = 1});
  current_page_ = index;
  shown.on_show();
  Widget* action = shown.main_action();
  window_.focus(action ? action : &shown.frame());
}

void Wizard::poll_queue() {
  try {
    while (auto message = queue_->try_get()) route(*message);
  } catch (const std::exception&) {
    // The record is lost; the rest wait for the next tick.
  }
  poll_timer_ = window_.after(QUEUE_POLL_MS, [this] { poll_queue(); });
}

void Wizard::route(const app::WorkerMessage& message) {
  std::visit(
      [this](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, app::DoneMessage>) {
          if (current_page_ == PAGE_INSTALL) install().on_install_done(m.success);
        } else if constexpr (std::is_same_v<M, app::TestResultMessage>) {
          if (current_page_ == PAGE_PROVIDER_CONFIG) provider_config().show_test_result(m.ok, m.msg);
        } else if constexpr (std::is_same_v<M, app::CustomTestResultMessage>) {
          if (current_page_ == PAGE_CUSTOM_PROVIDER) custom_provider().show_test_result(m.ok, m.msg);
        } else if (current_page_ != PAGE_INSTALL) {
          return;
        } else if constexpr (std::is_same_v<M, app::StepMessage>) {
          install().set_step_status(m.step, m.status);
        } else if constexpr (std::is_same_v<M, app::DetailMessage>) {
          install().set_step_detail(m.step, m.text);
        } else if constexpr (std::is_same_v<M, app::ProgressMessage>) {
          if (m.total > 0) {
            double share = static_cast<double>(m.downloaded) * 100.0 / static_cast<double>(m.total);
            install().set_download_progress(m.step, static_cast<long long>(share));
          }
        }
      },
      message);
}

void Wizard::on_config_ready(std::optional<nlohmann::ordered_json> latest) {
  deliver_config(std::move(latest), window_.poster(), alive_, this);
}

void Wizard::deliver_config(std::optional<nlohmann::ordered_json> latest, const Poster& post,
                            const std::weak_ptr<int>& alive, Wizard* self) {
  app::installer_log().debug("_on_config_ready: latest=" + (latest ? latest->dump() : std::string("None")));
  if (latest && !latest->empty()) {
    bool forced = false;
    if (latest->is_object() && latest->contains("_forced")) {
      forced = core::json_truth_value((*latest)["_forced"]);
      latest->erase("_forced");
    }
    // The closure owns its record: the fetch thread may keep reading its own.
    post([self, alive, info = std::move(*latest), forced] {
      if (alive.lock()) self->welcome().show_update_banner(info, forced);
    });
  }
  post([self, alive] {
    if (alive.lock()) self->check_notice();
  });
}

void Wizard::check_notice() {
  if (!services_.get_notice) return;
  app::Notice notice = services_.get_notice();
  if (!notice.text.empty()) welcome().show_notice_banner(notice.text, notice.level);
}

std::unique_ptr<Wizard> build_wizard(Window& window, WizardServices services) {
  return std::make_unique<Wizard>(window, std::move(services));
}

}  // namespace orvelle::ui::pages
