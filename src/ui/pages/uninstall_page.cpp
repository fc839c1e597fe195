#include "ui/pages/uninstall_page.h"

#include <set>

#include "app/engine/worker_message.h"
#include "ui/pages/install_page.h"
#include "ui/pages/wizard.h"
#include "ui/pages/wizard_theme.h"

namespace orvelle::ui::pages {

namespace {

constexpr int LIST_WIDTH = 260;
constexpr int BOX_PAD = 4;

struct Choice {
  app::StepId step;
  const char* label;
};
constexpr Choice CHOICES[] = {{app::STEP_NODE, "Node.js"},       {app::STEP_GIT, "Git"},
                              {app::STEP_CLAUDE, "Claude Code"}, {app::STEP_PATH, "系统环境变量"},
                              {app::STEP_MENU, "右键菜单"},      {app::STEP_MODEL, "模型配置"}};

}  // namespace

UninstallPage::UninstallPage(Frame& content, Wizard& wizard) : Page(content, wizard) {
  frame_.add<Label>()
      .text("选择要卸载的组件")
      .font(FONT_PAGE_TITLE)
      .color(WHITE)
      .place({.y = 24, .relx = 0.5, .anchor = Anchor::n});

  auto& list = frame_.add<Frame>();
  int y = 0;
  for (const Choice& c : CHOICES) {
    auto flag = std::make_shared<bool>(true);
    vars_[c.step] = flag;
    auto& box = list.add<CheckBox>()
                    .text(c.label)
                    .font(FONT_BODY)
                    .text_color(WHITE)
                    .colors(col(app::ACCENT), color(ACCENT_HOVER), color("#3a3a44"))
                    .bind(flag);
    box.place({.y = y + BOX_PAD});
    y += box.own_size().height + 2 * BOX_PAD;
    boxes_[c.step] = &box;
    if (!first_box_) first_box_ = &box;
  }
  list.set_size(LIST_WIDTH, y);
  list.place({.y = 70, .relx = 0.5, .anchor = Anchor::n});

  confirm_ = &frame_.add<Button>()
                  .text("卸载")
                  .font(FONT_BTN_BOLD)
                  .colors(color("#4a1d1d"), color("#5c2727"))
                  .text_color(WHITE)
                  .command([this] { confirm(); });
  confirm_->set_size(120, 40);
  confirm_->place({.relx = 0.35, .rely = 0.85, .anchor = Anchor::center});
  cancel_ = &frame_.add<Button>()
                 .text("取消")
                 .font(FONT_BTN_BOLD)
                 .colors(color("#45454f"), color("#55555f"))
                 .text_color(WHITE)
                 .command([this] { cancel(); });
  cancel_->set_size(120, 40);
  cancel_->place({.relx = 0.65, .rely = 0.85, .anchor = Anchor::center});
  leave_on_escape([this] { cancel(); });
}

void UninstallPage::confirm() {
  std::set<app::StepId> selection;
  for (const auto& [step, flag] : vars_)
    if (*flag) selection.insert(step);
  if (selection.empty()) return;
  wizard_.show_page(PAGE_INSTALL);
  wizard_.install().start_uninstall(wizard_.worker(), selection);
}

void UninstallPage::cancel() { wizard_.show_page(PAGE_WELCOME); }

}  // namespace orvelle::ui::pages
