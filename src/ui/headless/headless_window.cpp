#include "ui/headless/headless_window.h"

#include <algorithm>
#include <stdexcept>

#include "ui/accessibility.h"
#include "ui/widget_search.h"

namespace orvelle::ui::headless {
namespace {

// Width of the code point that starts at text[i], and the length of its UTF-8 sequence.
std::pair<int, std::size_t> glyph(const Font& font, std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (lead >= 0xF0) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  const int width = lead < 0x80 ? (font.size * 3 + 2) / 5 : font.size;
  return {width, std::min(length, text.size() - i)};
}

}  // namespace

HeadlessWindow::HeadlessWindow(Size client_size) : window_(*this, client_size) {
  window_.set_failure_reporter([this](std::string_view text) { failures_.emplace_back(text); });
}

HeadlessWindow::~HeadlessWindow() = default;

void HeadlessWindow::announce(Widget& widget) {
  if (auto text = announcement(widget)) announcements_.push_back({widget.id(), std::move(*text)});
}

Size HeadlessWindow::text_size(const Font& font, std::string_view text, int wrap_width) {
  const int line_height = (font.size * 4 + 2) / 3;
  int widest = 0, line = 0, lines = 1;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      ++i;
      continue;
    }
    const auto [width, length] = glyph(font, text, i);
    if (wrap_width > 0 && line > 0 && line + width > wrap_width) {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    }
    line += width;
    i += length;
  }
  return {std::max(widest, line), lines * line_height};
}

Size HeadlessWindow::measure_text(const Font& font, std::string_view text, int wrap_width) const {
  return text_size(font, text, wrap_width);
}

bool HeadlessWindow::load_image(const Image&, const std::string& png) {
  static constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
  return png.size() >= 24 && std::string_view(png).substr(0, 8) == SIGNATURE &&
         std::string_view(png).substr(12, 4) == "IHDR";
}

void HeadlessWindow::click(const Widget& widget) {
  if (!widget.is_visible()) throw std::logic_error("clicking a widget that is not shown");
  click_at(widget.window_rect().center());
}

void HeadlessWindow::click_at(Point p) {
  window_.pointer_moved(p);
  window_.pointer_pressed(p);
  window_.pointer_released(p);
}

void HeadlessWindow::move_pointer_to(const Widget& widget) { window_.pointer_moved(widget.window_rect().center()); }

void HeadlessWindow::move_pointer_away() { window_.pointer_left(); }

void HeadlessWindow::type(Entry& entry, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = glyph(entry.font(), text, i).second;
    entry.edited_by_user(entry.text() + std::string(text.substr(i, length)));
    window_.run_guarded([&entry] { entry.key_released(); });
    i += length;
  }
}

void HeadlessWindow::clear(Entry& entry) {
  entry.edited_by_user("");
  release_key(entry);
}

void HeadlessWindow::release_key(Entry& entry) {
  window_.run_guarded([&entry] { entry.key_released(); });
}

void HeadlessWindow::edit_without_keys(Entry& entry, std::string text) { entry.edited_by_user(std::move(text)); }

void HeadlessWindow::run_posted() { window_.run_posted(); }

void HeadlessWindow::advance(int ms) {
  const std::int64_t target = now_ms_ + std::max(ms, 0);
  window_.run_posted();
  std::optional<std::int64_t> last_pass;
  while (!window_.destroyed()) {
    const auto due = window_.next_timer_due();
    if (!due || *due > target) break;
    const std::int64_t at = std::max(now_ms_, *due);
    // One pass per instant: a timer re-armed with no delay waits for the next advance.
    if (last_pass == at) break;
    last_pass = at;
    now_ms_ = at;
    window_.run_due_timers();
    window_.run_posted();
  }
  now_ms_ = target;
}

Widget* HeadlessWindow::find_text(std::string_view text) { return find_visible_text(window_, text); }

}  // namespace orvelle::ui::headless
