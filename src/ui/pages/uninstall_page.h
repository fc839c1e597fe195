// The removal choices: six ticked boxes, "卸载" starts the removal of the ticked ones on the
// progress page, "取消" goes back to the welcome page keeping the ticks.
#pragma once

#include <map>
#include <memory>

#include "app/engine/worker_message.h"
#include "ui/pages/page.h"

namespace orvelle::ui::pages {

class UninstallPage : public Page {
 public:
  UninstallPage(Frame& content, Wizard& wizard);
  // The first box: the choices come before the removal they lead to, and an Enter pressed
  // once too often must not start it.
  Widget* main_action() override { return first_box_; }

  CheckBox& box(app::StepId step) { return *boxes_.at(step); }
  Button& confirm_button() { return *confirm_; }
  Button& cancel_button() { return *cancel_; }

 private:
  void confirm();
  void cancel();

  std::map<app::StepId, std::shared_ptr<bool>> vars_;
  std::map<app::StepId, CheckBox*> boxes_;
  Button* confirm_ = nullptr;
  Button* cancel_ = nullptr;
  CheckBox* first_box_ = nullptr;
};

}  // namespace orvelle::ui::pages
