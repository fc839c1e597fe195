// The progress page: one run of the installer worker (installation, repair or removal) as it
// happens: a title naming the running step, one bar, a status line, a summary row per component
// in a fixed slot, and at the end one button on (or, after a removal, out). A failed row ends
// with the reason its step gave; after an installation or repair with a failed step the page
// also says where the log file is and offers to run the repair for the failed steps.
#pragma once

#include <array>
#include <set>
#include <string>

#include "app/engine/installer_worker.h"
#include "ui/pages/page.h"

namespace orvelle::ui::pages {

inline constexpr int SUMMARY_ROW_STEP = 32;

class InstallPage : public Page {
 public:
  InstallPage(Frame& content, Wizard& wizard);

  void start_installation(app::InstallerWorker& worker);
  void start_repair(app::InstallerWorker& worker);
  void start_uninstall(app::InstallerWorker& worker, const std::set<app::StepId>& selection);

  void set_step_status(app::StepId step, app::StepStatus status);
  void set_step_detail(app::StepId step, const std::string& text);
  void set_download_progress(app::StepId step, long long pct);
  void on_install_done(bool success);
  // The button on, once the run has ended.
  Widget* main_action() override;

  struct SummaryRow {
    app::StepId step;
    Frame* frame;
    Label* icon;
    Label* detail;
    int y;
    bool placed = false;
    std::string pending_detail;
  };
  const std::array<SummaryRow, 5>& summary_rows() const { return rows_; }
  Label& title() { return *title_; }
  ProgressBar& bar() { return *bar_; }
  Label& status() { return *status_; }
  Button& next_button() { return *next_; }
  Button& retry_button() { return *retry_; }
  Label& log_place() { return *log_place_; }
  Frame& summary_area() { return *summary_; }

 private:
  void reset();
  void show_summary_row(app::StepId step, bool ok);
  SummaryRow* summary_row(app::StepId step);
  void place_bar();
  void go_next();
  void show_failure_help();

  bool is_uninstall_ = false;
  int step_counter_ = 0;
  int uninstall_total_ = 6;
  std::array<SummaryRow, 5> rows_{};
  Label* title_ = nullptr;
  ProgressBar* bar_ = nullptr;
  Label* status_ = nullptr;
  Frame* summary_ = nullptr;
  Button* next_ = nullptr;
  Button* retry_ = nullptr;
  Label* log_place_ = nullptr;
};

}  // namespace orvelle::ui::pages
