// The last page after the model configuration: Claude Code is ready, here is how to start it,
// and one button that ends the program. When the installation ended with a failed step, or the
// model settings were not saved, it says so and what to do instead.
#pragma once

#include <string>

#include "ui/pages/page.h"

namespace orvelle::ui::pages {

class CompletePage : public Page {
 public:
  CompletePage(Frame& content, Wizard& wizard);
  // The last installation or repair run on the progress page ended with a failed step (false:
  // every step succeeded).
  void set_install_failed(bool failed);
  // "下一步" on a key page went on without the model settings being saved.
  void set_model_unsaved(bool unsaved);
  // A sentence naming Windows environment variables that disagree with the saved provider
  // (shown below the rest in the warning colour); "" shows nothing.
  void set_environment_conflicts(const std::string& text);
  Widget* main_action() override { return done_; }

  Label& icon_label() { return *icon_; }
  Label& title_label() { return *title_; }
  Label& body_label() { return *body_; }
  Label& hint_label() { return *hint_; }
  Label& conflicts_label() { return *conflicts_; }
  Button& done_button() { return *done_; }

 private:
  void refresh();
  void refresh_texts();

  bool install_failed_ = false;
  bool model_unsaved_ = false;
  std::string conflicts_text_;
  Label* icon_ = nullptr;
  Label* title_ = nullptr;
  Label* body_ = nullptr;
  Label* hint_ = nullptr;
  Label* conflicts_ = nullptr;
  Button* done_ = nullptr;
};

}  // namespace orvelle::ui::pages
