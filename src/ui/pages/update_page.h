// The self-update page: downloads the announced release on a background thread, shows its
// progress from the page's own queue on its own 100 ms timer, and once the new executable is
// verified offers the restart into it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/update/updater.h"
#include "core/message_queue.h"
#include "ui/pages/page.h"
#include "ui/timer_queue.h"

namespace orvelle::ui::pages {

struct UpdateMessage {
  std::string type;  // "progress", "done" or "error"
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  app::StagedUpdate update;  // "done"
  std::string msg;
  // Which download put it; messages of an abandoned download are never shown.
  std::uint64_t generation = 0;
};

// "{pct}%  ({dl:.1f} MB / {total:.1f} MB)"; total must be above 0.
std::string update_progress_text(std::uint64_t downloaded, std::uint64_t total);

class UpdatePage : public Page {
 public:
  UpdatePage(Frame& content, Wizard& wizard);

  void start_download(const nlohmann::ordered_json& info);
  // The restart once it is offered, until then "取消".
  Widget* main_action() override;

  Label& title() { return *title_; }
  ProgressBar& bar() { return *bar_; }
  Label& status() { return *status_; }
  Button& restart_button() { return *restart_; }
  Label& cancel_link() { return *cancel_; }

  // Shared with the download threads, which may outlive the page.
  struct Shared {
    core::MessageQueue<UpdateMessage> queue;
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint64_t> generation{0};
    // One download at a time: a new one waits until an abandoned one has ended, since both
    // would write the same temporary files.
    std::mutex one_download;
  };

 private:
  using DownloadFn = std::function<app::StagedUpdate(const std::string&, const std::string&,
                                                     const std::function<void(std::uint64_t, std::uint64_t)>&)>;
  static void do_download(Shared& state, const std::shared_ptr<Shared>& shared, const DownloadFn& download,
                          const std::string& url, const std::string& sha256, std::uint64_t generation);
  void poll_update_q();
  void arm_poll();
  void apply();
  void cancel();

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::optional<app::StagedUpdate> staged_;
  TimerId poll_timer_ = 0;
  Label* title_ = nullptr;
  ProgressBar* bar_ = nullptr;
  Label* status_ = nullptr;
  Button* restart_ = nullptr;
  Label* cancel_ = nullptr;
};

}  // namespace orvelle::ui::pages
