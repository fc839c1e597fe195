// Text for the Win32 window: GDI fonts made from the model's fonts at a given DPI, and the
// breaking of text into lines. Measuring and painting both go through layout_text, so a
// label's measured size is exactly the size of what is painted.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ui/style.h"
#include "ui/win32/gdi_handles.h"

namespace orvelle::ui::win32 {

class FontCache {
 public:
  FontCache() = default;
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The model's size is the characters' pixel height at 96 DPI. The handle stays valid until
  // clear() or the cache's end.
  HFONT get(const Font& font, int dpi);
  // Fonts of the same size and weight for characters `font` has no picture of (ticks, crosses,
  // arrows), in the order they are tried.
  const std::vector<ScopedFont>& fallbacks(const Font& font, int dpi);
  void clear();

 private:
  using Key = std::tuple<std::string, int, bool, int>;
  std::map<Key, ScopedFont> fonts_;  // empty where the system could not make the font
  std::map<Key, std::vector<ScopedFont>> fallbacks_;
};

// A piece of one line drawn with one font, `x` pixels from the line's start.
struct TextRun {
  std::wstring text;
  HFONT font = nullptr;
  int x = 0;
};

struct TextLine {
  std::vector<TextRun> runs;
  int width = 0;
};

struct TextBlock {
  std::vector<TextLine> lines;
  int width = 0;
  int height = 0;
  int line_height = 0;
  int ascent = 0;  // baseline below a line's top
};

// Breaks `text` at "\n" and, when wrap_width > 0, before a line grows wider than wrap_width:
// at the last blank that fits, else between two characters (any two for East Asian text,
// which has no blanks). Characters the font lacks are measured and drawn with a fallback.
TextBlock layout_text(HDC dc, FontCache& fonts, const Font& font, int dpi, std::wstring_view text, int wrap_width);

// Draws the block with its top-left corner at (x, y); each line sits left, centred or right
// within the block's width. Nothing outside `clip` changes.
void draw_text_block(HDC dc, const TextBlock& block, int x, int y, Align align, const RECT& clip);

}  // namespace orvelle::ui::win32
