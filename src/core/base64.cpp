#include "core/base64.h"

#include <array>
#include <cstdint>

namespace orvelle::core {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t NOT_IN_ALPHABET = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = NOT_IN_ALPHABET;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = i;
  return table;
}

constexpr auto DECODE_TABLE = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    out += ALPHABET[(n >> 6) & 63];
    out += ALPHABET[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  int quad_pos = 0;  // characters of the current group seen so far
  int pads = 0;      // "=" seen since the group reached its second character
  std::uint32_t left = 0;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x80) return std::nullopt;
    if (ch == '=') {
      // "=" counts only after two characters of a group; once the group is complete the
      // data ends there and anything after it is ignored.
      if (quad_pos >= 2 && quad_pos + ++pads >= 4) return out;
      continue;
    }
    const std::uint8_t value = DECODE_TABLE[byte];
    if (value == NOT_IN_ALPHABET) continue;
    pads = 0;
    switch (quad_pos) {
      case 0:
        left = value;
        quad_pos = 1;
        break;
      case 1:
        out += static_cast<char>((left << 2) | (value >> 4));
        left = value & 0x0F;
        quad_pos = 2;
        break;
      case 2:
        out += static_cast<char>((left << 4) | (value >> 2));
        left = value & 0x03;
        quad_pos = 3;
        break;
      default:
        out += static_cast<char>((left << 6) | value);
        left = 0;
        quad_pos = 0;
        break;
    }
  }
  if (quad_pos != 0) return std::nullopt;
  return out;
}

}  // namespace orvelle::core
