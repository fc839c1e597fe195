#include "core/utf8_replacing_decoder.h"

#include <cstddef>

namespace orvelle::core {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

struct LeadByte {
  int length;                // bytes in the whole sequence; 0 when the byte cannot start one
  unsigned char second_min;  // the range allowed for the second byte, which excludes
  unsigned char second_max;  // overlong forms, surrogates and values beyond U+10FFFF
  char32_t bits;
};

LeadByte classify(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
  if (b == 0xE0) return {3, 0xA0, 0xBF, 0};
  if (b == 0xED) return {3, 0x80, 0x9F, 0x0D};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, static_cast<char32_t>(b & 0x0F)};
  if (b == 0xF0) return {4, 0x90, 0xBF, 0};
  if (b == 0xF4) return {4, 0x80, 0x8F, 0x04};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, static_cast<char32_t>(b & 0x07)};
  return {0, 0, 0, 0};
}

}  // namespace

std::u32string decode_utf8_replacing(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out += static_cast<char32_t>(b0);
      ++i;
      continue;
    }
    const LeadByte lead = classify(b0);
    if (lead.length == 0) {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    char32_t cp = lead.bits;
    std::size_t taken = 1;
    while (taken < static_cast<std::size_t>(lead.length) && i + taken < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i + taken]);
      const unsigned char min = taken == 1 ? lead.second_min : 0x80;
      const unsigned char max = taken == 1 ? lead.second_max : 0xBF;
      if (b < min || b > max) break;
      cp = (cp << 6) | (b & 0x3F);
      ++taken;
    }
    out += taken == static_cast<std::size_t>(lead.length) ? cp : REPLACEMENT;
    i += taken;
  }
  return out;
}

}  // namespace orvelle::core
