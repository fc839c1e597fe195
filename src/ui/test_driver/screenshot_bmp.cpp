/*
 * Turns a Screenshot into the bytes of a BMP file and back, all in memory. The encoder writes a
 * 54-byte header field by field, low byte first, then the rows from the bottom up; the decoder
 * picks the fields it needs from the same fixed offsets and puts the rows back in top-first order.
 * Both compute the padded row length with the same rounding, which must stay in step or rows would
 * be read shifted.
 */
#include "ui/test_driver/screenshot_bmp.h"

#include <cstdlib>

namespace orvelle::ui {
namespace {

constexpr std::size_t FILE_HEADER = 14;
constexpr std::size_t INFO_HEADER = 40;

void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Builds the value from its highest byte down. The cast to unsigned char matters: a byte of 0x80
// or more would otherwise be sign-extended where char is signed and overwrite the bits above it.
std::uint32_t get32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) throw BmpFormatError("BMP: file too short");
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Reads four bytes to keep two, so it throws when fewer than four remain at the offset.
unsigned get16(std::string_view b, std::size_t at) { return get32(b, at) & 0xffff; }

}  // namespace

Color Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    throw std::out_of_range("pixel " + std::to_string(x) + "," + std::to_string(y) + " is outside the screenshot");
  }
  // The cast makes the multiplication run in size_t rather than int.
  const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
  return Color{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
}

std::string encode_bmp(const Screenshot& shot) {
  // Rounds up to a multiple of 4: a width of 5 gives 15 bytes, (15 + 3) / 4 * 4 = 16.
  const std::size_t row = (static_cast<std::size_t>(shot.width) * 3 + 3) / 4 * 4;
  const std::size_t data = row * shot.height;
  std::string out;
  out.reserve(FILE_HEADER + INFO_HEADER + data);
  out += "BM";
  put32(out, static_cast<std::uint32_t>(FILE_HEADER + INFO_HEADER + data));
  put32(out, 0);
  put32(out, FILE_HEADER + INFO_HEADER);
  put32(out, INFO_HEADER);
  put32(out, static_cast<std::uint32_t>(shot.width));
  put32(out, static_cast<std::uint32_t>(shot.height));  // positive: bottom row first
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // BI_RGB
  put32(out, static_cast<std::uint32_t>(data));
  put32(out, 3780);  // 96 dpi in pixels per metre
  put32(out, 3780);
  put32(out, 0);
  put32(out, 0);
  for (int y = shot.height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t p = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      out += static_cast<char>(p & 0xff);
      out += static_cast<char>((p >> 8) & 0xff);
      out += static_cast<char>((p >> 16) & 0xff);
    }
    // Fills the row up to its padded length, 16 - 15 = 1 byte for a width of 5, and nothing when
    // it already fits.
    out.append(row - (out.size() - start), '\0');
  }
  return out;
}

Screenshot decode_bmp(std::string_view b) {
  // With 54 bytes present, the fixed-offset header reads below cannot run past the end.
  if (b.size() < FILE_HEADER + INFO_HEADER || b.substr(0, 2) != "BM") throw BmpFormatError("BMP: not a BMP file");
  const std::uint32_t offset = get32(b, 10);
  const auto width = static_cast<std::int32_t>(get32(b, 18));
  const auto height = static_cast<std::int32_t>(get32(b, 22));
  const unsigned bits = get16(b, 28);
  if (get32(b, 30) != 0 && get32(b, 30) != 3) throw BmpFormatError("BMP: compressed pictures are not read");
  if (bits != 24 && bits != 32) throw BmpFormatError("BMP: " + std::to_string(bits) + " bits per pixel are not read");
  if (width <= 0 || height == 0) throw BmpFormatError("BMP: empty picture");
  Screenshot shot;
  shot.width = width;
  shot.height = std::abs(height);
  const std::size_t bytes = bits / 8;
  const std::size_t row = (static_cast<std::size_t>(width) * bytes + 3) / 4 * 4;
  // The last row's padding counts too: a 5 by 2 picture at 24 bits needs 32 bytes after the
  // offset.
  if (offset + row * shot.height > b.size()) throw BmpFormatError("BMP: pixel data cut short");
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    // A positive height means bottom row first: with 3 rows, y = 0 comes from stored row 2. A
    // negative height means the rows are already in order.
    const int stored = height > 0 ? shot.height - 1 - y : y;
    const std::size_t start = offset + row * stored;
    for (int x = 0; x < shot.width; ++x) {
      // Steps by 3 or 4 bytes; the fourth byte of a 32-bit pixel is never read, so the top byte of
      // the result stays 0.
      const std::size_t at = start + x * bytes;
      const auto blue = static_cast<unsigned char>(b[at]);
      const auto green = static_cast<unsigned char>(b[at + 1]);
      const auto red = static_cast<unsigned char>(b[at + 2]);
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] = (red << 16) | (green << 8) | blue;
    }
  }
  return shot;
}

}  // namespace orvelle::ui
