#include "ui/pages/complete_page.h"

#include <string>

#include "app/constants.h"
#include "ui/pages/wizard.h"
#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

namespace {

constexpr const char* LOG_PLACE = "详细原因见本程序所在文件夹中的日志文件（*.log，需在 config.ini 中开启 logging=1）。";

}  // namespace

CompletePage::CompletePage(Frame& content, Wizard& wizard) : Page(content, wizard) {
  icon_ = &frame_.add<Label>().font(Font{"Segoe UI", 48, false});
  icon_->place({.y = 30, .relx = 0.5, .anchor = Anchor::n});
  title_ = &frame_.add<Label>().font(FONT_PAGE_TITLE).color(WHITE);
  title_->place({.y = 100, .relx = 0.5, .anchor = Anchor::n});
  body_ = &frame_.add<Label>().font(FONT_BODY).color(col(app::TEXT_LIGHT)).wrap(440);
  body_->place({.y = 135, .relx = 0.5, .anchor = Anchor::n});
  hint_ = &frame_.add<Label>().font(FONT_BODY).color(col(app::TEXT_LIGHT)).wrap(440);
  conflicts_ = &frame_.add<Label>().font(FONT_BODY).color(col(app::WARN_COL)).wrap(440);
  done_ = &frame_.add<Button>()
               .text("完成")
               .font(FONT_BTN_BOLD)
               .colors(col(app::ACCENT), color(ACCENT_HOVER))
               .text_color(WHITE)
               .command([this] { wizard_.destroy(); });
  done_->set_size(140, 38);
  done_->place({.relx = 0.5, .rely = 0.85, .anchor = Anchor::center});
  refresh();
}

void CompletePage::set_install_failed(bool failed) {
  install_failed_ = failed;
  refresh();
}

void CompletePage::set_model_unsaved(bool unsaved) {
  model_unsaved_ = unsaved;
  refresh();
}

void CompletePage::set_environment_conflicts(const std::string& text) {
  conflicts_text_ = text;
  refresh();
}

void CompletePage::refresh() {
  refresh_texts();
  conflicts_->text(conflicts_text_);
  conflicts_->place({.y = hint_->placement()->y + hint_->natural_size().height + 12, .relx = 0.5, .anchor = Anchor::n});
}

void CompletePage::refresh_texts() {
  if (!install_failed_ && !model_unsaved_) {
    icon_->text("✓").color(col(app::SUCCESS));
    title_->text("安装完成");
    body_->text("Claude Code 已就绪。");
    hint_->text("在任意文件夹上/内单击右键，选择\"从这里启动 Claude Code\"，开动起来！");
    hint_->place({.y = 165, .relx = 0.5, .anchor = Anchor::n});
    return;
  }
  icon_->text("✗").color(col(app::ERROR_COL));
  std::string body;
  std::string hint;
  if (install_failed_) {
    title_->text("安装未完成");
    body = "有安装步骤失败，Claude Code 可能无法使用。";
    hint = "请重新运行本程序，在欢迎页点击\"修复\"重试失败的步骤。";
  } else {
    title_->text("模型配置未保存");
  }
  if (model_unsaved_) {
    body += "模型配置没有保存，Claude Code 还不能连接模型服务。";
    hint += "请重新运行本程序，在模型配置页填写完整后点击\"下一步\"。";
  }
  body_->text(body);
  hint_->text(hint + LOG_PLACE);
  // Below the body, which may take two lines here.
  hint_->place({.y = 135 + body_->natural_size().height + 12, .relx = 0.5, .anchor = Anchor::n});
}

}  // namespace orvelle::ui::pages
