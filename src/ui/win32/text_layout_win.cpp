#include "ui/win32/text_layout.h"

#include <algorithm>

#include "core/utf.h"

namespace orvelle::ui::win32 {
namespace {

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
// Scripts written without blanks between words (CJK and the punctuation that goes with them).
bool is_east_asian(wchar_t c) { return c >= 0x2E80 && !(c >= 0xD800 && c <= 0xDFFF); }

// Widths of every prefix of `line`: prefix[i] is the width of the first i+1 characters.
std::vector<int> prefix_widths(HDC dc, std::wstring_view line) {
  std::vector<int> prefix(line.size(), 0);
  if (line.empty()) return prefix;
  SIZE ignored{};
  GetTextExtentExPointW(dc, line.data(), static_cast<int>(line.size()), 0, nullptr, prefix.data(), &ignored);
  return prefix;
}

int width_of(const std::vector<int>& prefix, std::size_t begin, std::size_t end) {
  if (end <= begin) return 0;
  return prefix[end - 1] - (begin > 0 ? prefix[begin - 1] : 0);
}

void break_paragraph(HDC dc, std::wstring_view paragraph, int wrap_width, TextBlock& out) {
  const std::vector<int> prefix = prefix_widths(dc, paragraph);
  auto emit = [&](std::size_t begin, std::size_t end) {
    out.lines.emplace_back(paragraph.substr(begin, end - begin));
    out.line_widths.push_back(width_of(prefix, begin, end));
  };
  std::size_t begin = 0;
  while (wrap_width > 0 && begin < paragraph.size() && width_of(prefix, begin, paragraph.size()) > wrap_width) {
    // The longest run from `begin` that fits; at least one character, so every line moves on.
    std::size_t fit = begin + 1;
    while (fit < paragraph.size() && width_of(prefix, begin, fit + 1) <= wrap_width) ++fit;
    if (fit < paragraph.size() && is_high_surrogate(paragraph[fit - 1])) ++fit;
    // The last break opportunity that keeps the line within the width: at a blank (which then
    // belongs to no line) or next to an East Asian character; else the word itself is broken.
    std::size_t end = fit, next = fit;
    for (std::size_t i = fit; i > begin; --i) {
      if (i < paragraph.size() && paragraph[i] == L' ') {
        end = i;
        next = i + 1;
        break;
      }
      if (is_east_asian(paragraph[i - 1]) || (i < paragraph.size() && is_east_asian(paragraph[i]))) {
        end = next = i;
        break;
      }
    }
    emit(begin, end);
    begin = next;
  }
  emit(begin, paragraph.size());
}

}  // namespace

FontCache::~FontCache() { clear(); }

HFONT FontCache::get(const Font& font, int dpi) {
  const auto key = std::make_tuple(font.family, font.size, font.bold, dpi);
  if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(font.size, dpi, 96);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = CLEARTYPE_QUALITY;
  const std::wstring family = core::utf8_to_wide(font.family);
  family.copy(lf.lfFaceName, std::min<std::size_t>(family.size(), LF_FACESIZE - 1));
  HFONT handle = CreateFontIndirectW(&lf);
  if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, handle);
  return handle;
}

void FontCache::clear() {
  for (auto& [key, handle] : fonts_) DeleteObject(handle);  // a stock font ignores this
  fonts_.clear();
}

TextBlock layout_text(HDC dc, std::wstring_view text, int wrap_width) {
  TextBlock block;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  block.line_height = tm.tmHeight;
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = text.find(L'\n', start);
    std::wstring_view paragraph = text.substr(start, newline == std::wstring_view::npos ? text.npos : newline - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
    break_paragraph(dc, paragraph, wrap_width, block);
    if (newline == std::wstring_view::npos) break;
    start = newline + 1;
  }
  block.width = block.line_widths.empty() ? 0 : *std::max_element(block.line_widths.begin(), block.line_widths.end());
  block.height = static_cast<int>(block.lines.size()) * block.line_height;
  return block;
}

}  // namespace orvelle::ui::win32
