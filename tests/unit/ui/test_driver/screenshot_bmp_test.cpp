// Screenshot files: what the driver writes is what the pixel checks read, row order and
// padding included, and a file that is not one of ours is refused with a reason.
#include "ui/test_driver/screenshot_bmp.h"

#ifdef ORVELLE_TESTING_HOOKS

#include <gtest/gtest.h>

#include <string>

namespace orvelle::ui {
namespace {

TEST(ScreenshotBmpTest, RoundTripKeepsEveryPixelWithPaddedRows) {
  Screenshot shot;
  shot.width = 3;  // 9 bytes a row, padded to 12
  shot.height = 2;
  shot.pixels = {0x2c2c32, 0xda7756, 0x000000, 0xffffff, 0x35343e, 0x010203};
  const std::string file = encode_bmp(shot);
  EXPECT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(static_cast<unsigned char>(file[54]), 0xff) << "bottom row first, blue byte first";

  const Screenshot back = decode_bmp(file);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, shot.pixels);
  EXPECT_EQ(back.at(1, 0), color("#da7756"));
  EXPECT_EQ(back.at(2, 1), (Color{1, 2, 3}));
  EXPECT_THROW(back.at(3, 0), std::out_of_range);
}

TEST(ScreenshotBmpTest, RefusesWhatItCannotRead) {
  Screenshot shot{1, 1, {0x123456}};
  const std::string good = encode_bmp(shot);
  std::string eight_bits = good;
  eight_bits[28] = 8;
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"PNG", "BMP: not a BMP file"},
      {good.substr(0, good.size() - 2), "BMP: pixel data cut short"},
      {eight_bits, "BMP: 8 bits per pixel are not read"},
  };
  for (const auto& c : cases) {
    try {
      decode_bmp(c.bytes);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const BmpFormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace orvelle::ui

#endif
