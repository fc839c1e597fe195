// PNG pictures for image widgets, decoded and scaled with the Windows Imaging Component.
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

// Nothing when the bytes are not a picture WIC can read. COM must be initialised on the thread.
std::optional<Picture> decode_picture(const std::string& bytes);

// The picture resampled to width × height (smoothly, for banners shown above 100 %).
Picture scale_picture(const Picture& picture, int width, int height);

}  // namespace orvelle::ui::win32
