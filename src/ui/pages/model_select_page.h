// The provider selection: the service's presets as cards; choosing one opens the provider's
// website and moves on to its key page, "自定义" leads to the manual entry.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/remote/remote_config.h"
#include "ui/pages/page.h"
#include "ui/timer_queue.h"

namespace orvelle::ui::pages {

inline constexpr int CARD_Y_START = 95;
inline constexpr int CARD_W = 480;
inline constexpr int CARD_H = 72;
inline constexpr int CARD_GAP = 12;
inline constexpr int CONFIG_RETRY_MS = 500;

class ModelSelectPage : public Page {
 public:
  ModelSelectPage(Frame& content, Wizard& wizard);
  void on_show() override;
  void build_cards();
  void select(const std::string& name);
  void next();
  // "重试": asks the service again and shows the page as that fetch goes.
  void retry();
  // The first card shown while none is chosen, then "下一步"; "重试" when the presets failed.
  Widget* main_action() override;

  int shown_count() const { return shown_count_; }
  const std::map<std::string, Frame*>& cards() const { return cards_; }
  const std::optional<std::string>& selected() const { return selected_; }
  Label& message() { return *message_; }
  Button& retry_button() { return *retry_; }
  Button& next_button() { return *next_; }
  Label& custom_link() { return *custom_; }

 private:
  int shown_count_ = 0;
  std::optional<std::string> selected_;
  std::map<std::string, Frame*> cards_;
  std::vector<app::ProviderPreset> providers_;
  TimerId retry_timer_ = 0;
  Frame* card_list_ = nullptr;
  Frame* card_inner_ = nullptr;
  Label* message_ = nullptr;
  Button* retry_ = nullptr;
  Button* next_ = nullptr;
  Label* custom_ = nullptr;
  int scroll_ = 0;

  // Shows the cards from `first` on (as many as fit).
  void scroll_to(int first);
  // An arrow key: the card before or after the focused one, scrolled into view.
  bool arrow(Key key);
};

}  // namespace orvelle::ui::pages
