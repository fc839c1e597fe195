#include "ui/win32/text_layout.h"

#include <algorithm>
#include <utility>

#include "core/utf.h"

namespace orvelle::ui::win32 {
namespace {

// Tried in this order for characters the requested font lacks.
constexpr const char* FALLBACK_FAMILIES[] = {"Segoe UI Symbol", "Segoe UI Emoji", "Microsoft YaHei UI", "DejaVu Sans"};

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
// Scripts written without blanks between words (CJK and the punctuation that goes with them).
bool is_east_asian(wchar_t c) { return c >= 0x2E80 && !(c >= 0xD800 && c <= 0xDFFF); }

HFONT make_font(const std::string& family, int size, bool bold, int dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(size, dpi, 96);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = CLEARTYPE_QUALITY;
  const std::wstring name = core::utf8_to_wide(family);
  name.copy(lf.lfFaceName, std::min<std::size_t>(name.size(), LF_FACESIZE - 1));
  return CreateFontIndirectW(&lf);
}

// Which font draws each character: 0 the requested one, k the k-th fallback.
std::vector<int> choose_fonts(HDC dc, HFONT primary, const std::vector<ScopedFont>& fallbacks, std::wstring_view text) {
  std::vector<int> choice(text.size(), 0);
  if (text.empty()) return choice;
  std::vector<WORD> glyphs(text.size());
  SelectObject(dc, primary);
  GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Surrogate pairs and control characters are left to the requested font.
    if (glyphs[i] != 0xFFFF || text[i] < 0x20 || (text[i] >= 0xD800 && text[i] <= 0xDFFF)) continue;
    for (std::size_t k = 0; k < fallbacks.size(); ++k) {
      WORD glyph = 0xFFFF;
      SelectObject(dc, fallbacks[k].get());
      if (GetGlyphIndicesW(dc, &text[i], 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF) {
        choice[i] = static_cast<int>(k + 1);
        break;
      }
    }
  }
  return choice;
}

struct Paragraph {
  std::wstring_view text;
  std::vector<int> font;    // per character, as choose_fonts
  std::vector<int> prefix;  // prefix[i]: width of the first i+1 characters
};

int width_of(const Paragraph& p, std::size_t begin, std::size_t end) {
  if (end <= begin) return 0;
  return p.prefix[end - 1] - (begin > 0 ? p.prefix[begin - 1] : 0);
}

class Layout {
 public:
  Layout(HDC dc, HFONT primary, const std::vector<ScopedFont>& fallbacks, int wrap_width, TextBlock& out)
      : dc_(dc), primary_(primary), fallbacks_(fallbacks), wrap_(wrap_width), out_(out) {}

  void add_paragraph(std::wstring_view text) {
    Paragraph p{text, choose_fonts(dc_, primary_, fallbacks_, text), std::vector<int>(text.size(), 0)};
    // Widths run by run, each with its own font, then chained.
    for (std::size_t begin = 0, offset = 0; begin < text.size();) {
      std::size_t end = begin + 1;
      while (end < text.size() && p.font[end] == p.font[begin]) ++end;
      SelectObject(dc_, font_of(p.font[begin]));
      SIZE ignored{};
      GetTextExtentExPointW(dc_, text.data() + begin, static_cast<int>(end - begin), 0, nullptr,
                            p.prefix.data() + begin, &ignored);
      for (std::size_t i = begin; i < end; ++i) p.prefix[i] += static_cast<int>(offset);
      offset = static_cast<std::size_t>(p.prefix[end - 1]);
      begin = end;
    }
    break_lines(p);
  }

 private:
  HFONT font_of(int index) const {
    return index == 0 ? primary_ : fallbacks_[static_cast<std::size_t>(index - 1)].get();
  }

  void break_lines(const Paragraph& p) {
    const std::size_t size = p.text.size();
    std::size_t begin = 0;
    while (wrap_ > 0 && begin < size && width_of(p, begin, size) > wrap_) {
      // The longest run from `begin` that fits; at least one character, so every line moves on.
      std::size_t fit = begin + 1;
      while (fit < size && width_of(p, begin, fit + 1) <= wrap_) ++fit;
      if (fit < size && is_high_surrogate(p.text[fit - 1])) ++fit;
      // The last break opportunity that keeps the line within the width: at a blank (which
      // then belongs to no line) or next to an East Asian character; else the word breaks.
      std::size_t end = fit, next = fit;
      for (std::size_t i = fit; i > begin; --i) {
        if (i < size && p.text[i] == L' ') {
          end = i;
          next = i + 1;
          break;
        }
        if (is_east_asian(p.text[i - 1]) || (i < size && is_east_asian(p.text[i]))) {
          end = next = i;
          break;
        }
      }
      emit(p, begin, end);
      begin = next;
    }
    emit(p, begin, size);
  }

  void emit(const Paragraph& p, std::size_t begin, std::size_t end) {
    TextLine line;
    line.width = width_of(p, begin, end);
    for (std::size_t i = begin; i < end;) {
      std::size_t j = i + 1;
      while (j < end && p.font[j] == p.font[i]) ++j;
      line.runs.push_back({std::wstring(p.text.substr(i, j - i)), font_of(p.font[i]), width_of(p, begin, i)});
      i = j;
    }
    out_.lines.push_back(std::move(line));
  }

  HDC dc_;
  HFONT primary_;
  const std::vector<ScopedFont>& fallbacks_;
  int wrap_;
  TextBlock& out_;
};

}  // namespace

FontCache::~FontCache() { clear(); }

HFONT FontCache::get(const Font& font, int dpi) {
  const Key key = std::make_tuple(font.family, font.size, font.bold, dpi);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, ScopedFont(make_font(font.family, font.size, font.bold, dpi))).first;
  // The stock font stands in for one the system cannot make; it is not ours to delete.
  return it->second ? it->second.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

const std::vector<ScopedFont>& FontCache::fallbacks(const Font& font, int dpi) {
  const Key key = std::make_tuple(font.family, font.size, font.bold, dpi);
  if (const auto it = fallbacks_.find(key); it != fallbacks_.end()) return it->second;
  std::vector<ScopedFont> list;
  for (const char* family : FALLBACK_FAMILIES) {
    if (ScopedFont handle(make_font(family, font.size, font.bold, dpi)); handle) list.push_back(std::move(handle));
  }
  return fallbacks_.emplace(key, std::move(list)).first->second;
}

void FontCache::clear() {
  fonts_.clear();
  fallbacks_.clear();
}

TextBlock layout_text(HDC dc, FontCache& fonts, const Font& font, int dpi, std::wstring_view text, int wrap_width) {
  TextBlock block;
  const HFONT primary = fonts.get(font, dpi);
  SelectObject(dc, primary);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  block.line_height = tm.tmHeight;
  block.ascent = tm.tmAscent;
  Layout layout(dc, primary, fonts.fallbacks(font, dpi), wrap_width, block);
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = text.find(L'\n', start);
    std::wstring_view paragraph = text.substr(start, newline == std::wstring_view::npos ? text.npos : newline - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
    layout.add_paragraph(paragraph);
    if (newline == std::wstring_view::npos) break;
    start = newline + 1;
  }
  for (const TextLine& line : block.lines) block.width = std::max(block.width, line.width);
  block.height = static_cast<int>(block.lines.size()) * block.line_height;
  return block;
}

void draw_text_block(HDC dc, const TextBlock& block, int x, int y, Align align, const RECT& clip) {
  SetBkMode(dc, TRANSPARENT);
  // Runs of different fonts share the requested font's baseline.
  const UINT previous_align = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  for (const TextLine& line : block.lines) {
    int line_x = x;
    if (align == Align::center) line_x += (block.width - line.width) / 2;
    if (align == Align::right) line_x += block.width - line.width;
    for (const TextRun& run : line.runs) {
      SelectObject(dc, run.font);
      ExtTextOutW(dc, line_x + run.x, y + block.ascent, ETO_CLIPPED, &clip, run.text.c_str(),
                  static_cast<UINT>(run.text.size()), nullptr);
    }
    y += block.line_height;
  }
  SetTextAlign(dc, previous_align);
}

}  // namespace orvelle::ui::win32
