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
  void clear();

 private:
  std::map<std::tuple<std::string, int, bool, int>, HFONT> fonts_;
};

struct TextBlock {
  std::vector<std::wstring> lines;
  std::vector<int> line_widths;
  int width = 0;
  int height = 0;
  int line_height = 0;
};

// Breaks `text` at "\n" and, when wrap_width > 0, before a line grows wider than wrap_width:
// after the last blank that fits, else between two characters (any two for East Asian text,
// which has no blanks). The font must be selected into `dc`.
TextBlock layout_text(HDC dc, std::wstring_view text, int wrap_width);

}  // namespace orvelle::ui::win32
