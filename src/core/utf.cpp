#include "core/utf.h"

#include "core/utf8_replacing_decoder.h"

namespace orvelle::core {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point starting at text[i]; advances i past it. Returns REPLACEMENT and
// advances by one byte for an ill-formed sequence; `ok` tells which happened.
char32_t decode_one(std::string_view text, size_t& i, bool& ok) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ok = false;
    ++i;
    return REPLACEMENT;
  }
  if (i + len > text.size()) {
    ok = false;
    ++i;
    return REPLACEMENT;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ok = false;
      ++i;
      return REPLACEMENT;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ok = false;
    ++i;
    return REPLACEMENT;
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  bool ok = true;
  while (i < text.size()) {
    decode_one(text, i, ok);
    if (!ok) return false;
  }
  return true;
}

std::u32string utf8_to_utf32(std::string_view text) { return decode_utf8_replacing(text); }

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : decode_utf8_replacing(text)) append_utf16(out, c);
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = REPLACEMENT;
    }
    append_utf8(out, c);
  }
  return out;
}

std::wstring utf8_to_wide(std::string_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    const std::u16string u = utf8_to_utf16(text);
    return std::wstring(u.begin(), u.end());
  } else {
    const std::u32string u = utf8_to_utf32(text);
    return std::wstring(u.begin(), u.end());
  }
}

std::string wide_to_utf8(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return utf16_to_utf8(std::u16string(text.begin(), text.end()));
  } else {
    return utf32_to_utf8(std::u32string(text.begin(), text.end()));
  }
}

bool is_unicode_space(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string trim_unicode(std::string_view text) {
  const std::u32string u = utf8_to_utf32(text);
  size_t begin = 0;
  size_t end = u.size();
  while (begin < end && is_unicode_space(u[begin])) ++begin;
  while (end > begin && is_unicode_space(u[end - 1])) --end;
  return utf32_to_utf8(std::u32string_view(u).substr(begin, end - begin));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace orvelle::core
