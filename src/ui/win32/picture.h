// PNG pictures for image widgets: decoded with zlib and scaled in memory, so showing the
// banner loads no imaging library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvelle::ui::win32 {

// Premultiplied 0xAARRGGBB pixels, top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Nothing when the bytes are not a PNG this reads: 8 bits per sample, grey, grey with alpha,
// RGB, RGBA or palette (with tRNS transparency), not interlaced, at most 16384 pixels a side.
std::optional<Picture> decode_picture(const std::string& bytes);

// The picture resampled to width × height: averaged when shrinking, interpolated linearly when
// growing (banners shown above 100 %).
Picture scale_picture(const Picture& picture, int width, int height);

}  // namespace orvelle::ui::win32
