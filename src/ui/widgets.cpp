#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "ui/window.h"

namespace orvelle::ui {
namespace {

std::size_t code_points(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// ---- Frame ----
Frame& Frame::fill(Fill fill) {
  fill_ = fill;
  changed();
  return *this;
}
Frame& Frame::corner_radius(int radius) {
  radius_ = radius;
  changed();
  return *this;
}
Frame& Frame::border(int width, Color color) {
  border_width_ = width;
  border_color_ = color;
  changed();
  return *this;
}

// ---- Label ----
Label& Label::text(std::string text) {
  const bool differs = text != text_;
  text_ = std::move(text);
  changed();
  if (live_ && differs) window().backend().announce(*this);
  return *this;
}
Label& Label::font(Font font) {
  font_ = std::move(font);
  changed();
  return *this;
}
Label& Label::color(Color color) {
  color_ = color;
  changed();
  return *this;
}
Label& Label::fill(Fill fill) {
  fill_ = fill;
  changed();
  return *this;
}
Label& Label::align(Align align) {
  align_ = align;
  changed();
  return *this;
}
Label& Label::wrap(int wrap_width) {
  wrap_ = wrap_width;
  changed();
  return *this;
}
Label& Label::live(bool live) {
  live_ = live;
  return *this;
}

Size Label::natural_size() const {
  // An empty label keeps the height of one line, as the toolkit's does.
  return window().backend().measure_text(font_, text_.empty() ? std::string_view(" ") : text_, wrap_);
}

// ---- Image ----
bool Image::set_png(std::string png, Size display_size) {
  display_ = display_size;
  loaded_ = window().backend().load_image(*this, png);
  changed();
  return loaded_;
}

// ---- Button ----
Button& Button::text(std::string text) {
  text_ = std::move(text);
  changed();
  return *this;
}
Button& Button::font(Font font) {
  font_ = std::move(font);
  changed();
  return *this;
}
Button& Button::colors(Color fill, Color hover) {
  fill_ = fill;
  hover_ = hover;
  changed();
  return *this;
}
Button& Button::text_color(Color color) {
  text_color_ = color;
  changed();
  return *this;
}
Button& Button::corner_radius(int radius) {
  radius_ = radius;
  changed();
  return *this;
}
Button& Button::enabled(bool enabled) {
  change_enabled(enabled_, enabled);
  return *this;
}
Button& Button::command(std::function<void()> command) {
  on_click(std::move(command));
  return *this;
}

Color Button::current_fill() const { return enabled_ && window().hovered() == this ? hover_ : fill_; }

// ---- Entry ----
Entry& Entry::text(std::string text) {
  text_ = std::move(text);
  changed();
  return *this;
}
Entry& Entry::font(Font font) {
  font_ = std::move(font);
  changed();
  return *this;
}
Entry& Entry::placeholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  changed();
  return *this;
}
Entry& Entry::mask(char mask_char) {
  mask_ = mask_char;
  changed();
  return *this;
}
Entry& Entry::read_only(bool read_only) {
  read_only_ = read_only;
  changed();
  return *this;
}
Entry& Entry::colors(Color fill, Color text, Color border, Color placeholder) {
  fill_ = fill;
  text_color_ = text;
  border_ = border;
  placeholder_color_ = placeholder;
  changed();
  return *this;
}
Entry& Entry::on_key_release(std::function<void()> handler) {
  key_release_ = std::move(handler);
  return *this;
}
Entry& Entry::on_change(std::function<void()> handler) {
  change_ = std::move(handler);
  return *this;
}

std::string Entry::display_text() const {
  if (shows_placeholder()) return placeholder_;
  if (mask_ != '\0') return std::string(code_points(text_), mask_);
  return text_;
}

void Entry::edited_by_user(std::string text) {
  if (read_only_ || text == text_) return;
  text_ = std::move(text);
  // The handler may remove this entry: nothing here touches it afterwards.
  window().run_guarded([this] { run_handler(change_); });
}

void Entry::key_released() { run_handler(key_release_); }

// ---- CheckBox ----
CheckBox::CheckBox(const Init& init) : Widget(init, WidgetKind::check_box), flag_(std::make_shared<bool>(false)) {}

CheckBox& CheckBox::text(std::string text) {
  text_ = std::move(text);
  changed();
  return *this;
}
CheckBox& CheckBox::font(Font font) {
  font_ = std::move(font);
  changed();
  return *this;
}
CheckBox& CheckBox::text_color(Color color) {
  text_color_ = color;
  changed();
  return *this;
}
CheckBox& CheckBox::colors(Color box, Color hover, Color border) {
  box_ = box;
  hover_ = hover;
  border_ = border;
  changed();
  return *this;
}
CheckBox& CheckBox::bind(std::shared_ptr<bool> flag) {
  if (flag) flag_ = std::move(flag);
  changed();
  return *this;
}
CheckBox& CheckBox::checked(bool checked) {
  const bool differs = checked != *flag_;
  *flag_ = checked;
  changed();
  if (differs) window().backend().announce(*this);
  return *this;
}
CheckBox& CheckBox::enabled(bool enabled) {
  change_enabled(enabled_, enabled);
  return *this;
}
CheckBox& CheckBox::on_toggle(std::function<void()> handler) {
  toggle_ = std::move(handler);
  return *this;
}

void CheckBox::clicked() {
  *flag_ = !*flag_;
  changed();
  window().backend().announce(*this);
  run_handler(toggle_);
}

Size CheckBox::natural_size() const {
  if (text_.empty()) return {BOX_SIZE, BOX_SIZE};
  const Size t = window().backend().measure_text(font_, text_, 0);
  return {BOX_SIZE + TEXT_GAP + t.width, std::max(BOX_SIZE, t.height)};
}

// ---- ProgressBar ----
ProgressBar& ProgressBar::value(double value) {
  const double before = value_;
  value_ = value >= 0 ? std::min(value, 1.0) : 0.0;  // NaN reads as empty
  changed();
  // Told in whole percent, as it is read out: a download moves the bar by far smaller steps.
  if (std::lround(value_ * 100) != std::lround(before * 100)) window().backend().announce(*this);
  return *this;
}
ProgressBar& ProgressBar::colors(Color fill, Color track) {
  fill_ = fill;
  track_ = track;
  changed();
  return *this;
}

}  // namespace orvelle::ui
