// UTF-8 / UTF-16 conversion and the few Unicode facts the program needs.
#pragma once

#include <string>
#include <string_view>

namespace orvelle::core {

// True when every byte sequence in `text` is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Conversions. Each ill-formed run of bytes becomes one U+FFFD, so they never fail.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// wchar_t is 16 bits on Windows and 32 bits elsewhere; these follow whichever it is.
std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

// Decodes `text` with one U+FFFD in place of each ill-formed run (decode_utf8_replacing).
std::u32string utf8_to_utf32(std::string_view text);
std::string utf32_to_utf8(std::u32string_view text);

// White space as Unicode defines it for str.strip(): ASCII blanks and controls 0x09-0x0D and
// 0x1C-0x1F, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t c);

// Removes leading and trailing Unicode white space from UTF-8 text.
std::string trim_unicode(std::string_view text);

// Lower-cases the ASCII letters; other characters stay as they are.
std::string ascii_lower(std::string_view text);

}  // namespace orvelle::core
