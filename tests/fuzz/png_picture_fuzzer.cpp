// The banner picture, which a packaged-resources folder beside the program may replace.
#include "fuzz_support.h"
#include "ui/win32/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  const std::optional<ui::win32::Picture> picture =
      ui::win32::decode_picture(std::string(reinterpret_cast<const char*>(data), size));
  if (!picture) return 0;
  require(picture->width > 0 && picture->height > 0, "a decoded picture without pixels");
  require(picture->pixels.size() == static_cast<std::size_t>(picture->width) * picture->height,
          "pixel count does not match the size");
  // Both ways of resampling: shrinking (averaged) and growing (interpolated).
  const ui::win32::Picture smaller =
      ui::win32::scale_picture(*picture, 1 + picture->width / 3, 1 + picture->height / 3);
  require(smaller.pixels.size() == static_cast<std::size_t>(smaller.width) * smaller.height, "shrunk size wrong");
  if (picture->width <= 256 && picture->height <= 256) {
    const ui::win32::Picture larger =
        ui::win32::scale_picture(*picture, picture->width * 2 + 1, picture->height * 2 + 1);
    require(larger.pixels.size() == static_cast<std::size_t>(larger.width) * larger.height, "grown size wrong");
  }
  return 0;
}
