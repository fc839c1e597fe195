// Paints a window's widget tree, in stacking order, into a DIB section: shapes through the
// pixel canvas, text through GDI on the same bitmap. Each widget is clipped to its ancestors.
#pragma once

#include <windows.h>

#include <functional>

#include "ui/win32/picture.h"
#include "ui/win32/pixel_canvas.h"
#include "ui/win32/text_layout.h"
#include "ui/window.h"

namespace orvelle::ui::win32 {

// The look of an entry's box around its native field, at 100 %.
inline constexpr int ENTRY_BORDER = 2;
inline constexpr int ENTRY_RADIUS = 6;
inline constexpr int ENTRY_PADDING = 8;

// The ring around the control with the keyboard, at 100 %: light enough to stand out on every
// dark fill the pages use and on the coloured banners, drawn a gap away from the control so
// that it never touches an accent button's own colour.
inline constexpr int FOCUS_RING_WIDTH = 2;
inline constexpr int FOCUS_RING_GAP = 2;
inline constexpr Color FOCUS_RING_COLOR{0xf2, 0xf2, 0xf2};

// Where an entry's native field goes inside the box painted for it (device pixels).
Rect entry_field_rect(const Rect& box, int line_height, int dpi);

struct PaintTarget {
  HDC dc = nullptr;  // a memory DC with the DIB section selected
  Canvas canvas;     // the DIB section's pixels
  int dpi = 96;
};

// The picture of an image widget at a size in device pixels; nullptr when it has none.
using PictureSource = std::function<const Picture*(const Image&, int width, int height)>;

void paint_window(Window& window, const PaintTarget& target, Color background, FontCache& fonts,
                  const PictureSource& pictures);

}  // namespace orvelle::ui::win32
