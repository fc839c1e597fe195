#include "ui/pages/install_page.h"

#include <map>

#include "app/engine/worker_message.h"
#include "app/installer_log.h"
#include "core/path_text.h"
#include "ui/pages/complete_page.h"
#include "ui/pages/wizard.h"
#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

namespace {

constexpr app::StepId STEP_ORDER[] = {app::STEP_NODE, app::STEP_GIT, app::STEP_CLAUDE, app::STEP_PATH, app::STEP_MENU};

const std::map<app::StepId, std::string>& step_titles() {
  static const std::map<app::StepId, std::string> t = {{app::STEP_NODE, "(1/6) 安装 Node.js"},
                                                       {app::STEP_GIT, "(2/6) 安装 Git"},
                                                       {app::STEP_CLAUDE, "(3/6) 安装 Claude Code"},
                                                       {app::STEP_PATH, "(4/6) 配置 PATH"},
                                                       {app::STEP_MENU, "(5/6) 安装右键菜单"}};
  return t;
}

const std::map<app::StepId, std::string>& uninstall_titles() {
  static const std::map<app::StepId, std::string> t = {{app::STEP_NODE, "卸载 Node.js"},
                                                       {app::STEP_GIT, "卸载 Git"},
                                                       {app::STEP_CLAUDE, "卸载 Claude Code"},
                                                       {app::STEP_PATH, "移除 PATH"},
                                                       {app::STEP_MENU, "移除右键菜单"}};
  return t;
}

const std::map<app::StepId, std::string>& step_names() {
  static const std::map<app::StepId, std::string> t = {{app::STEP_NODE, "Node.js"},
                                                       {app::STEP_GIT, "Git"},
                                                       {app::STEP_CLAUDE, "Claude Code"},
                                                       {app::STEP_PATH, "PATH"},
                                                       {app::STEP_MENU, "右键菜单"}};
  return t;
}

// A failed row shows this until its step sends the reason, so that nothing the step said while
// it was still running (a version "下载中...") is left standing on it.
constexpr const char* FAILED_DETAIL = "失败";
constexpr const char* RETRY_TEXT = "重试失败的步骤";
constexpr const char* LOG_FILE_PREFIX = "日志文件：";
constexpr const char* NO_LOG_FILE =
    "未开启日志：在本程序所在文件夹的 config.ini 中写入 logging=1 并重新运行，可记录详细原因。";

// Where the user (or whoever helps them) finds the steps' own words.
std::string log_place_text() {
  const app::Logger& log = app::installer_log();
  if (!log.writes_file()) return NO_LOG_FILE;
  return LOG_FILE_PREFIX + core::path_to_utf8(log.file_path());
}

constexpr int AREA_WIDTH = 400;
constexpr int SUMMARY_TOP = 110;
constexpr int ICON_W = 22, NAME_W = 140, DETAIL_W = 200, GAP = 4;

}  // namespace

InstallPage::InstallPage(Frame& content, Wizard& wizard) : Page(content, wizard) {
  // The title names the step running, the status line and the rows tell how it goes: all of
  // them are read out as they change.
  title_ = &frame_.add<Label>().font(FONT_PAGE_TITLE).color(WHITE).live(true);
  title_->place({.y = 20, .relx = 0.5, .anchor = Anchor::n});
  bar_ = &frame_.add<ProgressBar>();
  bar_->colors(col(app::ACCENT), bar_->track()).value(0);
  bar_->set_size(560, 10);
  place_bar();
  status_ = &frame_.add<Label>().font(FONT_BODY).color(col(app::TEXT_MUTED)).live(true);
  status_->place({.y = 76, .relx = 0.5, .anchor = Anchor::n});

  summary_ = &frame_.add<Frame>();
  summary_->set_size(AREA_WIDTH, SUMMARY_ROW_STEP * 5);
  summary_->place({.x = 80, .y = SUMMARY_TOP, .relx = 0.5, .anchor = Anchor::n});
  for (int i = 0; i < 5; ++i) {
    app::StepId step = STEP_ORDER[i];
    auto& row = summary_->add<Frame>();
    row.set_size(AREA_WIDTH, SUMMARY_ROW_STEP);
    auto& icon = row.add<Label>().text("✓").font(FONT_STEP_ICON).color(col(app::SUCCESS));
    auto& name = row.add<Label>().text(step_names().at(step)).font(FONT_LABEL).color(WHITE).align(Align::left);
    auto& detail = row.add<Label>().font(FONT_STEP_DETAIL).color(col(app::TEXT_MUTED)).align(Align::left).live(true);
    icon.set_size(ICON_W, 0);
    name.set_size(NAME_W, 0);
    detail.set_size(DETAIL_W, 0);
    icon.place({.rely = 0.5, .anchor = Anchor::w});
    name.place({.x = ICON_W + GAP, .rely = 0.5, .anchor = Anchor::w});
    detail.place({.x = ICON_W + GAP + NAME_W + GAP, .rely = 0.5, .anchor = Anchor::w});
    rows_[i] = SummaryRow{step, &row, &icon, &detail, i * SUMMARY_ROW_STEP, false, ""};
  }

  next_ = &frame_.add<Button>()
               .text("下一步")
               .font(FONT_BTN_BOLD)
               .colors(col(app::ACCENT), color(ACCENT_HOVER))
               .text_color(WHITE)
               .command([this] { go_next(); });
  next_->set_size(140, 38);

  retry_ = &frame_.add<Button>()
                .text(RETRY_TEXT)
                .font(FONT_BTN_BOLD)
                .colors(col(app::WARN_COL), color("#e0a820"))
                .text_color(WHITE)
                .command([this] {
                  // The "done" record may arrive a moment before the worker counts as idle.
                  if (!wizard_.worker().is_running()) start_repair(wizard_.worker());
                });
  retry_->set_size(160, 38);
  log_place_ = &frame_.add<Label>().font(FONT_STEP_DETAIL).color(col(app::TEXT_MUTED)).wrap(560);
}

void InstallPage::place_bar() { bar_->place({.y = 56, .relx = 0.5, .anchor = Anchor::n}); }

InstallPage::SummaryRow* InstallPage::summary_row(app::StepId step) {
  for (auto& row : rows_)
    if (row.step == step) return &row;
  return nullptr;
}

void InstallPage::reset() {
  step_counter_ = 0;
  uninstall_total_ = 6;
  title_->text("(1/6) 安装 Node.js");
  bar_->value(0);
  place_bar();
  status_->text("准备中...");
  for (auto& row : rows_) {
    row.frame->hide();
    row.detail->text("");
    row.icon->text("✓").color(col(app::SUCCESS));
    row.placed = false;
    row.pending_detail.clear();
  }
  next_->hide();
  retry_->hide();
  log_place_->hide();
}

void InstallPage::start_installation(app::InstallerWorker& worker) {
  reset();
  is_uninstall_ = false;
  step_counter_ = 0;
  worker.start_full_install();
}

void InstallPage::start_repair(app::InstallerWorker& worker) {
  reset();
  is_uninstall_ = false;
  step_counter_ = 0;
  title_->text("修复中...");
  worker.start_repair();
}

void InstallPage::start_uninstall(app::InstallerWorker& worker, const std::set<app::StepId>& selection) {
  reset();
  is_uninstall_ = true;
  step_counter_ = 0;
  uninstall_total_ = static_cast<int>(selection.size());
  title_->text("卸载中...");
  worker.start_uninstall(selection);
}

void InstallPage::set_step_status(app::StepId step, app::StepStatus status) {
  if (status == app::STATUS_RUNNING) {
    ++step_counter_;
    const auto& titles = is_uninstall_ ? uninstall_titles() : step_titles();
    std::string name;
    if (auto it = titles.find(step); it != titles.end()) {
      name = it->second;
    } else if (auto n = step_names().find(step); n != step_names().end()) {
      name = n->second;
    }
    if (name.empty()) {
      status_->text("处理中...");
      return;
    }
    if (is_uninstall_) {
      title_->text("(" + std::to_string(step_counter_) + "/" + std::to_string(uninstall_total_) + ") " + name);
    } else {
      title_->text(name);
    }
    bar_->value(step == app::STEP_CLAUDE || is_uninstall_ ? 0.5 : 0.0);
    status_->text("执行中...");
  } else if (status == app::STATUS_OK) {
    show_summary_row(step, true);
    bar_->value(1.0);
    status_->text("");
  } else if (status == app::STATUS_ERROR) {
    if (SummaryRow* row = summary_row(step)) {
      row->pending_detail = FAILED_DETAIL;
      // A row not shown yet takes it as it appears, so that it is read out then.
      if (row->placed) row->detail->text(FAILED_DETAIL);
    }
    show_summary_row(step, false);
    bar_->value(0);
    status_->text("");
  } else if (status == app::STEP_STATUS_PENDING) {
    if (SummaryRow* row = summary_row(step)) {
      row->icon->text("✓").color(col(app::SUCCESS));
      row->detail->text("已移除");
      if (!row->placed) {
        row->frame->place({.y = row->y});
        row->placed = true;
      }
    } else if (step == app::STEP_MODEL) {
      status_->text("模型配置已移除");
    }
  }
}

void InstallPage::set_step_detail(app::StepId step, const std::string& text) {
  status_->text(text);
  if (SummaryRow* row = summary_row(step)) {
    row->pending_detail = text;
    if (row->placed) row->detail->text(text);
  }
}

void InstallPage::show_summary_row(app::StepId step, bool ok) {
  SummaryRow* row = summary_row(step);
  if (!row) return;
  if (ok) {
    row->icon->text("✓").color(col(app::SUCCESS));
  } else {
    row->icon->text("✗").color(col(app::ERROR_COL));
  }
  if (!row->placed) {
    row->frame->place({.y = row->y});
    row->placed = true;
    if (!row->pending_detail.empty()) row->detail->text(row->pending_detail);
  }
}

void InstallPage::set_download_progress(app::StepId /*step*/, long long pct) {
  bar_->value(static_cast<double>(pct) / 100.0);
  status_->text("下载中... " + std::to_string(pct) + "%");
}

void InstallPage::on_install_done(bool success) {
  if (is_uninstall_) {
    title_->text(success ? "卸载完成" : "卸载完成（部分失败）");
    next_->text("完成");
  } else {
    title_->text(success ? "安装完成" : "安装完成（部分失败）");
    next_->text("下一步");
    wizard_.complete().set_install_failed(!success);
  }
  bar_->hide();
  status_->text("");
  if (!is_uninstall_ && !success) {
    show_failure_help();
  } else {
    next_->place({.relx = 0.5, .rely = 0.85, .anchor = Anchor::center});
  }
  focus_main_action_if_idle();
}

Widget* InstallPage::main_action() { return next_->is_visible() ? next_ : nullptr; }

void InstallPage::show_failure_help() {
  log_place_->text(log_place_text());
  log_place_->place({.y = SUMMARY_TOP + SUMMARY_ROW_STEP * 5 + 8, .relx = 0.5, .anchor = Anchor::n});
  retry_->place({.x = -90, .relx = 0.5, .rely = 0.85, .anchor = Anchor::center});
  next_->place({.x = 90, .relx = 0.5, .rely = 0.85, .anchor = Anchor::center});
}

void InstallPage::go_next() {
  if (is_uninstall_) {
    wizard_.destroy();
  } else {
    wizard_.show_page(PAGE_MODEL_SELECT);
  }
}

}  // namespace orvelle::ui::pages
