// The widget kinds the pages are built from. Setters return the widget so a page can state a
// widget's look in one expression:
//   auto& title = page.add<ui::Label>().text("欢迎").font(FONT_PAGE_TITLE).color(ui::WHITE);
//   title.place({.y = 24, .relx = 0.5, .anchor = ui::Anchor::n});
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/widget.h"

namespace orvelle::ui {

// A rectangle, optionally filled, with rounded corners and a border. Without a fill it only
// groups its children: the parent shows through. Its size never follows its content.
class Frame : public Widget {
 public:
  explicit Frame(const Init& init) : Widget(init, WidgetKind::frame) {}
  Frame& fill(Fill fill);
  Frame& corner_radius(int radius);
  Frame& border(int width, Color color);

  const Fill& fill() const { return fill_; }
  int corner_radius() const { return radius_; }
  int border_width() const { return border_width_; }
  Color border_color() const { return border_color_; }
  Size natural_size() const override { return {200, 200}; }

 private:
  Fill fill_;
  int radius_ = 0;
  int border_width_ = 0;
  Color border_color_;
};

// Text on one or more lines ("\n", or wrapped at wrap_width). Given a size larger than its text,
// the text sits by `align` horizontally and in the middle vertically.
class Label : public Widget {
 public:
  explicit Label(const Init& init) : Widget(init, WidgetKind::label) {}
  Label& text(std::string text);
  Label& font(Font font);
  Label& color(Color color);
  Label& fill(Fill fill);
  Label& align(Align align);
  Label& wrap(int wrap_width);
  // A status line: each change of its text is read out to users of assistive technology.
  Label& live(bool live);

  const std::string& text() const { return text_; }
  const Font& font() const { return font_; }
  Color color() const { return color_; }
  const Fill& fill() const { return fill_; }
  Align align() const { return align_; }
  int wrap() const { return wrap_; }
  bool live() const { return live_; }
  Size natural_size() const override;

 private:
  std::string text_;
  Font font_;
  Color color_ = WHITE;
  Fill fill_;
  Align align_ = Align::center;
  int wrap_ = 0;
  bool live_ = false;
};

// A PNG picture shown at a fixed size, scaled to it.
class Image : public Widget {
 public:
  explicit Image(const Init& init) : Widget(init, WidgetKind::image) {}
  // False (and nothing shown) when the bytes are not a picture the backend can read.
  bool set_png(std::string png, Size display_size);
  bool loaded() const { return loaded_; }
  Size display_size() const { return display_; }
  Size natural_size() const override { return display_; }

 private:
  bool loaded_ = false;
  Size display_;
};

// A filled, rounded button with centred text; the fill changes to `hover` under the pointer.
// A disabled button shows dimmed text and ignores clicks.
class Button : public Widget {
 public:
  explicit Button(const Init& init) : Widget(init, WidgetKind::button) {}
  Button& text(std::string text);
  Button& font(Font font);
  Button& colors(Color fill, Color hover);
  Button& text_color(Color color);
  Button& corner_radius(int radius);
  Button& enabled(bool enabled);
  Button& command(std::function<void()> command);

  const std::string& text() const { return text_; }
  const Font& font() const { return font_; }
  Color fill() const { return fill_; }
  Color hover() const { return hover_; }
  Color text_color() const { return text_color_; }
  int corner_radius() const { return radius_; }
  bool enabled() const { return enabled_; }
  // The fill to paint now: the hover colour while the pointer is over an enabled button.
  Color current_fill() const;
  bool accepts_click() const override { return enabled_; }
  Size natural_size() const override { return {140, 28}; }

 private:
  std::string text_;
  Font font_;
  Color fill_ = color("#da7756");
  Color hover_ = color("#c4694a");
  Color text_color_ = WHITE;
  int radius_ = 6;
  bool enabled_ = true;
};

// One line of editable text. A masked entry shows one mask character per character typed;
// an empty entry shows its placeholder in the placeholder colour.
class Entry : public Widget {
 public:
  explicit Entry(const Init& init) : Widget(init, WidgetKind::entry) {}
  Entry& text(std::string text);
  Entry& font(Font font);
  Entry& placeholder(std::string placeholder);
  Entry& mask(char mask_char);  // '\0': plain text
  Entry& read_only(bool read_only);
  Entry& colors(Color fill, Color text, Color border, Color placeholder);
  // Runs after each key the user releases while the entry has the keyboard.
  Entry& on_key_release(std::function<void()> handler);
  // Runs after each change the user makes to the text, however it was made: typing, a paste or
  // cut with the mouse or the context menu, an input method's candidate picked with the mouse.
  // Text set by the program does not run it.
  Entry& on_change(std::function<void()> handler);

  const std::string& text() const { return text_; }
  const Font& font() const { return font_; }
  const std::string& placeholder() const { return placeholder_; }
  char mask() const { return mask_; }
  bool read_only() const { return read_only_; }
  Color fill() const { return fill_; }
  Color text_color() const { return text_color_; }
  Color border_color() const { return border_; }
  Color placeholder_color() const { return placeholder_color_; }
  // What a person sees in the field: the placeholder, the mask characters or the text.
  std::string display_text() const;
  bool shows_placeholder() const { return text_.empty() && !placeholder_.empty(); }
  Size natural_size() const override { return {140, 28}; }

  // For backends: the user has edited the text; the native field already shows it. Runs the
  // change handler (guarded by the window) when the text is now different.
  void edited_by_user(std::string text);
  // For backends: the user released a key in the field.
  void key_released();

 private:
  std::string text_;
  Font font_;
  std::string placeholder_;
  char mask_ = '\0';
  bool read_only_ = false;
  Color fill_ = color("#343638");
  Color text_color_ = color("#dce4ee");
  Color border_ = color("#565b5e");
  Color placeholder_color_ = color("#9e9e9e");
  std::function<void()> key_release_;
  std::function<void()> change_;
};

// A box with a text beside it. Its state lives in a flag that the page may share: a click flips
// the flag, and the box always shows the flag's current value.
class CheckBox : public Widget {
 public:
  explicit CheckBox(const Init& init);
  CheckBox& text(std::string text);
  CheckBox& font(Font font);
  CheckBox& text_color(Color color);
  CheckBox& colors(Color box, Color hover, Color border);
  CheckBox& bind(std::shared_ptr<bool> flag);
  CheckBox& checked(bool checked);
  CheckBox& enabled(bool enabled);
  CheckBox& on_toggle(std::function<void()> handler);

  const std::string& text() const { return text_; }
  const Font& font() const { return font_; }
  Color text_color() const { return text_color_; }
  Color box_color() const { return box_; }
  Color hover_color() const { return hover_; }
  Color border_color() const { return border_; }
  const std::shared_ptr<bool>& flag() const { return flag_; }
  bool checked() const { return *flag_; }
  bool enabled() const { return enabled_; }
  bool accepts_click() const override { return enabled_; }
  void clicked() override;
  Size natural_size() const override;

  static constexpr int BOX_SIZE = 24;
  static constexpr int TEXT_GAP = 6;

 private:
  std::string text_;
  Font font_;
  Color text_color_ = WHITE;
  Color box_ = color("#da7756");
  Color hover_ = color("#c4694a");
  Color border_ = color("#3a3a44");
  std::shared_ptr<bool> flag_;
  bool enabled_ = true;
  std::function<void()> toggle_;
};

// A bar filled from the left to `value` (0 to 1) of its width. Each change of the value is
// read out to users of assistive technology.
class ProgressBar : public Widget {
 public:
  explicit ProgressBar(const Init& init) : Widget(init, WidgetKind::progress_bar) {}
  ProgressBar& value(double value);  // kept within 0..1
  ProgressBar& colors(Color fill, Color track);

  double value() const { return value_; }
  Color fill() const { return fill_; }
  Color track() const { return track_; }
  Size natural_size() const override { return {200, 8}; }

 private:
  double value_ = 0;
  Color fill_ = color("#da7756");
  Color track_ = color("#4a4d50");
};

}  // namespace orvelle::ui
