#include "ui/win32/painter.h"

#include <algorithm>
#include <cmath>

#include "core/utf.h"
#include "ui/focus_order.h"

namespace orvelle::ui::win32 {
namespace {

constexpr int CHECK_RADIUS = 6;
constexpr int CHECK_BORDER = 3;
constexpr Color CHECK_MARK{0xdc, 0xe4, 0xee};
// Text of a disabled button or check box, whatever its usual colour: the dark appearance's grey.
constexpr Color DISABLED_TEXT{0x99, 0x99, 0x99};

Color halfway(Color a, Color b) {
  return {static_cast<std::uint8_t>((a.r + b.r) / 2), static_cast<std::uint8_t>((a.g + b.g) / 2),
          static_cast<std::uint8_t>((a.b + b.b) / 2)};
}

class TreePainter {
 public:
  TreePainter(const Window& window, const PaintTarget& target, FontCache& fonts, const PictureSource& pictures)
      : window_(window), t_(target), canvas_(target.canvas), fonts_(fonts), pictures_(pictures) {}

  // Around the focused stop, on top of everything and unclipped by its parents, so that a
  // card's ring shows in the gap around the card list.
  void paint_focus_ring() {
    const Widget* focused = window_.focused();
    if (!window_.focus_visible() || !focused || !focused->is_visible() || !is_focus_stop(*focused)) return;
    const Rect box = scale_rect(focused->window_rect(), t_.dpi);
    const int offset = px(FOCUS_RING_GAP) + std::max(1, px(FOCUS_RING_WIDTH));
    const Rect ring{box.x - offset, box.y - offset, box.width + 2 * offset, box.height + 2 * offset};
    const Rect all{0, 0, canvas_.width, canvas_.height};
    stroke_rounded(canvas_, all, ring, own_radius(*focused) + offset, std::max(1, px(FOCUS_RING_WIDTH)),
                   FOCUS_RING_COLOR);
  }

  void paint(const Widget& widget, const Rect& model, const Rect& clip) {
    const Rect box = scale_rect(model, t_.dpi);
    const Rect own_clip = intersect(clip, box);
    if (empty(own_clip)) return;  // nor can any child be seen
    draw(widget, box, own_clip);
    const Size size{model.width, model.height};
    for (const auto& child : widget.children()) {
      if (!child->is_placed()) continue;
      Rect r = place_in(size, child->own_size(), *child->placement());
      r.x += model.x;
      r.y += model.y;
      paint(*child, r, own_clip);
    }
  }

 private:
  int px(int v) const { return scale_px(v, t_.dpi); }

  // The corner radius the widget is painted with, in device pixels.
  int own_radius(const Widget& w) const {
    switch (w.kind()) {
      case WidgetKind::button: return px(static_cast<const Button&>(w).corner_radius());
      case WidgetKind::frame: return px(static_cast<const Frame&>(w).corner_radius());
      case WidgetKind::entry: return px(ENTRY_RADIUS);
      case WidgetKind::check_box: return px(CHECK_RADIUS);
      default: return px(2);
    }
  }

  void draw(const Widget& w, const Rect& box, const Rect& clip) {
    switch (w.kind()) {
      case WidgetKind::frame: draw_frame(static_cast<const Frame&>(w), box, clip); break;
      case WidgetKind::label: draw_label(static_cast<const Label&>(w), box, clip); break;
      case WidgetKind::image: draw_image(static_cast<const Image&>(w), box, clip); break;
      case WidgetKind::button: draw_button(static_cast<const Button&>(w), box, clip); break;
      case WidgetKind::entry: draw_entry(static_cast<const Entry&>(w), box, clip); break;
      case WidgetKind::check_box: draw_check_box(static_cast<const CheckBox&>(w), box, clip); break;
      case WidgetKind::progress_bar: draw_progress(static_cast<const ProgressBar&>(w), box, clip); break;
    }
  }

  // A rounded shape with an optional border and an optional fill inside it.
  void draw_box(const Rect& box, const Rect& clip, int radius, int border, Color border_color, const Fill& fill) {
    const int r = px(radius);
    const int b = border > 0 ? std::max(1, px(border)) : 0;
    if (b > 0 && fill) {
      fill_rounded(canvas_, clip, box, r, border_color);
      fill_rounded(canvas_, clip, {box.x + b, box.y + b, box.width - 2 * b, box.height - 2 * b}, std::max(0, r - b),
                   *fill);
    } else if (b > 0) {
      stroke_rounded(canvas_, clip, box, r, b, border_color);
    } else if (fill) {
      fill_rounded(canvas_, clip, box, r, *fill);
    }
  }

  void draw_text(const std::string& text, const Font& font, Color color, int wrap, Align align, const Rect& box,
                 const Rect& clip) {
    if (text.empty()) return;
    const TextBlock block = layout_text(t_.dc, fonts_, font, t_.dpi, core::utf8_to_wide(text), wrap > 0 ? px(wrap) : 0);
    int x = box.x + (box.width - block.width) / 2;
    if (align == Align::left) x = box.x;
    if (align == Align::right) x = box.right() - block.width;
    const int y = box.y + (box.height - block.height) / 2;
    SetTextColor(t_.dc, RGB(color.r, color.g, color.b));
    draw_text_block(t_.dc, block, x, y, align, RECT{clip.x, clip.y, clip.right(), clip.bottom()});
    GdiFlush();  // the canvas writes that follow go straight to the bitmap's memory
  }

  void draw_frame(const Frame& f, const Rect& box, const Rect& clip) {
    draw_box(box, clip, f.corner_radius(), f.border_width(), f.border_color(), f.fill());
  }

  void draw_label(const Label& l, const Rect& box, const Rect& clip) {
    if (l.fill()) fill_rounded(canvas_, clip, box, 0, *l.fill());
    draw_text(l.text(), l.font(), l.color(), l.wrap(), l.align(), box, clip);
  }

  void draw_image(const Image& image, const Rect& box, const Rect& clip) {
    if (!image.loaded()) return;
    if (const Picture* picture = pictures_(image, box.width, box.height)) {
      blend_picture(canvas_, clip, box.x, box.y, picture->pixels.data(), picture->width, picture->height);
    }
  }

  void draw_button(const Button& b, const Rect& box, const Rect& clip) {
    const Color fill = b.current_fill();
    fill_rounded(canvas_, clip, box, px(b.corner_radius()), fill);
    const Color text = b.enabled() ? b.text_color() : DISABLED_TEXT;
    draw_text(b.text(), b.font(), text, 0, Align::center, box, clip);
  }

  void draw_entry(const Entry& e, const Rect& box, const Rect& clip) {
    // The text itself is the native field's, which lies on top of this box.
    draw_box(box, clip, ENTRY_RADIUS, ENTRY_BORDER, e.border_color(), e.fill());
  }

  void draw_check_box(const CheckBox& c, const Rect& box, const Rect& clip) {
    const int size = px(CheckBox::BOX_SIZE);
    const Rect square{box.x, box.y + (box.height - size) / 2, size, size};
    const bool hovered = c.enabled() && window_.hovered() == &c;
    const Color fill = hovered ? c.hover_color() : c.box_color();
    if (c.checked()) {
      fill_rounded(canvas_, clip, square, px(CHECK_RADIUS), c.enabled() ? fill : halfway(fill, c.border_color()));
      const double s = size;
      const double width = std::max(1.5, s * 0.11);
      const double ax = square.x + s * 0.27, ay = square.y + s * 0.52;
      const double bx = square.x + s * 0.43, by = square.y + s * 0.68;
      const double cx = square.x + s * 0.74, cy = square.y + s * 0.34;
      stroke_line(canvas_, clip, ax, ay, bx, by, width, CHECK_MARK);
      stroke_line(canvas_, clip, bx, by, cx, cy, width, CHECK_MARK);
    } else {
      if (hovered) fill_rounded(canvas_, clip, square, px(CHECK_RADIUS), fill);
      stroke_rounded(canvas_, clip, square, px(CHECK_RADIUS), std::max(1, px(CHECK_BORDER)), c.border_color());
    }
    if (c.text().empty()) return;
    const int text_x = square.right() + px(CheckBox::TEXT_GAP);
    const Color text = c.enabled() ? c.text_color() : DISABLED_TEXT;
    draw_text(c.text(), c.font(), text, 0, Align::left, {text_x, box.y, box.right() - text_x, box.height}, clip);
  }

  void draw_progress(const ProgressBar& p, const Rect& box, const Rect& clip) {
    const int radius = box.height / 2;
    fill_rounded(canvas_, clip, box, radius, p.track());
    const int filled = static_cast<int>(std::lround(p.value() * box.width));
    if (filled > 0) fill_rounded(canvas_, clip, {box.x, box.y, filled, box.height}, radius, p.fill());
  }

  const Window& window_;
  const PaintTarget& t_;
  Canvas canvas_;
  FontCache& fonts_;
  const PictureSource& pictures_;
};

}  // namespace

Rect entry_field_rect(const Rect& box, int line_height, int dpi) {
  const int pad = scale_px(ENTRY_PADDING, dpi);
  const int border = std::max(1, scale_px(ENTRY_BORDER, dpi));
  const int height = std::max(0, std::min(line_height, box.height - 2 * border));
  return {box.x + pad, box.y + (box.height - height) / 2, std::max(0, box.width - 2 * pad), height};
}

void paint_window(Window& window, const PaintTarget& target, Color background, FontCache& fonts,
                  const PictureSource& pictures) {
  Canvas canvas = target.canvas;
  std::fill(canvas.pixels, canvas.pixels + static_cast<std::ptrdiff_t>(canvas.width) * canvas.height, pack(background));
  const Size size = window.size();
  TreePainter painter(window, target, fonts, pictures);
  painter.paint(window.root(), {0, 0, size.width, size.height}, {0, 0, canvas.width, canvas.height});
  painter.paint_focus_ring();
}

}  // namespace orvelle::ui::win32
