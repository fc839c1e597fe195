#include "ui/pages/update_page.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/installer_log.h"
#include "app/update/updater.h"
#include "ui/pages/wizard.h"
#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

namespace {
constexpr const char* TITLE_DOWNLOADING = "正在下载更新...";
constexpr const char* STATUS_PREPARING = "正在准备下载...";
constexpr int POLL_MS = 100;
}  // namespace

std::string update_progress_text(std::uint64_t downloaded, std::uint64_t total) {
  double ratio = static_cast<double>(downloaded) / static_cast<double>(total);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%lld%%  (%.1f MB / %.1f MB)", static_cast<long long>(ratio * 100),
                static_cast<double>(downloaded) / 1048576.0, static_cast<double>(total) / 1048576.0);
  return buffer;
}

UpdatePage::UpdatePage(Frame& content, Wizard& wizard) : Page(content, wizard) {
  title_ = &frame_.add<Label>().text(TITLE_DOWNLOADING).font(FONT_PAGE_TITLE).color(WHITE).live(true);
  title_->place({.y = 60, .relx = 0.5, .anchor = Anchor::center});
  bar_ = &frame_.add<ProgressBar>().colors(col(app::ACCENT), color("#45454f")).value(0);
  bar_->set_size(560, 14);
  bar_->place({.y = 120, .relx = 0.5, .anchor = Anchor::center});
  status_ = &frame_.add<Label>().text(STATUS_PREPARING).font(FONT_STEP_DETAIL).color(col(app::TEXT_MUTED)).live(true);
  status_->place({.y = 150, .relx = 0.5, .anchor = Anchor::center});
  restart_ = &frame_.add<Button>()
                  .text("重启软件完成更新")
                  .font(FONT_BTN_BOLD)
                  .colors(color("#ff8c00"), color("#e07800"))
                  .text_color(WHITE)
                  .command([this] { apply(); });
  restart_->set_size(200, 44);
  cancel_ = &frame_.add<Label>().text("取消").font(FONT_STEP_DETAIL).color(col(app::TEXT_MUTED));
  cancel_->set_cursor(Cursor::hand);
  cancel_->on_click([this] { cancel(); });
  cancel_->place({.y = 280, .relx = 0.5, .anchor = Anchor::center});
  leave_on_escape([this] { cancel(); });
}

Widget* UpdatePage::main_action() { return restart_->is_visible() ? static_cast<Widget*>(restart_) : cancel_; }

void UpdatePage::start_download(const nlohmann::ordered_json& info) {
  shared_->cancelled = false;
  std::uint64_t generation = ++shared_->generation;
  staged_.reset();
  title_->text(TITLE_DOWNLOADING);
  bar_->value(0);
  status_->text(STATUS_PREPARING).color(col(app::TEXT_MUTED));
  restart_->hide();
  app::UpdateSource source = app::update_source_of(info);
  // The download thread may outlive the page: it holds only the shared state and the function.
  wizard_.services().run_in_background([shared = shared_, download = wizard_.services().download_update,
                                        url = source.download_url, sha = source.sha256,
                                        generation] { do_download(*shared, shared, download, url, sha, generation); });
  arm_poll();
}

void UpdatePage::do_download(Shared& state, const std::shared_ptr<Shared>& shared, const DownloadFn& download,
                             const std::string& url, const std::string& sha256, std::uint64_t generation) {
  std::lock_guard one(state.one_download);
  UpdateMessage result;
  result.generation = generation;
  try {
    if (!download) throw std::runtime_error("no download function");
    result.update = download(url, sha256, [shared, generation](std::uint64_t done, std::uint64_t total) {
      shared->queue.put(UpdateMessage{"progress", done, total, {}, {}, generation});
    });
    result.type = "done";
  } catch (const std::exception& e) {
    result.type = "error";
    result.msg = e.what();
  }
  if (!state.cancelled) state.queue.put(std::move(result));
}

void UpdatePage::arm_poll() {
  wizard_.window().cancel(poll_timer_);
  poll_timer_ = wizard_.window().after(POLL_MS, [this] { poll_update_q(); });
}

void UpdatePage::poll_update_q() {
  poll_timer_ = 0;
  std::uint64_t current = shared_->generation;
  while (auto message = shared_->queue.try_get()) {
    if (message->generation != current) continue;
    if (message->type == "progress") {
      if (message->total > 0) {
        bar_->value(static_cast<double>(message->downloaded) / static_cast<double>(message->total));
        status_->text(update_progress_text(message->downloaded, message->total)).color(col(app::TEXT_MUTED));
      }
    } else if (message->type == "done") {
      staged_ = message->update;
      title_->text("下载完成！");
      bar_->value(1);
      status_->text("验证完成，点击下方按钮重启软件完成更新").color(col(app::SUCCESS));
      restart_->place({.y = 210, .relx = 0.5, .anchor = Anchor::center});
      return;
    } else if (message->type == "error") {
      app::installer_log().error("download error: " + message->msg);
      title_->text("下载失败");
      status_->text("更新下载失败，请检查网络后重试").color(col(app::ERROR_COL));
      return;
    }
  }
  if (!shared_->cancelled) arm_poll();
}

void UpdatePage::apply() {
  if (!staged_ || !wizard_.services().apply_update) return;
  try {
    wizard_.services().apply_update(*staged_);
  } catch (const std::exception& e) {
    // The updater has logged why; the page stays ready so the user may try again.
    app::installer_log().debug(std::string("apply_update failed: ") + e.what());
  }
}

void UpdatePage::cancel() {
  shared_->cancelled = true;
  wizard_.show_page(PAGE_WELCOME);
}

}  // namespace orvelle::ui::pages
