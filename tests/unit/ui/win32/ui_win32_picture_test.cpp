// Pictures for image widgets: PNG files read without an imaging library, and the resampling
// that fits the banner to the monitor's scale.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include <zlib.h>

#include "kit/temp_dir.h"
#include "ui/win32/picture.h"

namespace orvelle::ui::win32 {
namespace {

using Rgba = std::array<int, 4>;

// The pattern every fixture shows (tests/fixtures/png/make_fixtures.py).
Rgba pattern(int x, int y) { return {x * 32, y * 40, (x + y) * 16, 255 - x * 30}; }

// Packs a colour as alpha, red, green, blue from the top byte down, with the colour channels
// already multiplied by alpha and rounded. For example {0, 255, 0, 128} becomes 0x80008000.
std::uint32_t premultiplied(Rgba c) {
  const auto times_alpha = [&](int v) { return static_cast<std::uint32_t>(std::lround(v * c[3] / 255.0)); };
  return (static_cast<std::uint32_t>(c[3]) << 24) | (times_alpha(c[0]) << 16) | (times_alpha(c[1]) << 8) |
         times_alpha(c[2]);
}

// Reads in binary mode, as text mode on Windows would translate line ends and damage the PNG. A
// file that cannot be opened gives an empty string, which then fails where the test asserts that
// the picture decoded.
std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(test_kit::test_binary_dir() / "test-fixtures" / "png" / name),
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(UiWin32PictureTest, EveryColourTypeAndRowFilterDecodesToPremultipliedPixels) {
  const Rgba palette[] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 128}, {0, 0, 0, 0}};
  struct Case {
    const char* file;
    std::function<Rgba(int, int)> expected;
  };
  const Case cases[] = {
      {"rgba.png", pattern},
      {"rgb.png",
       [](int x, int y) {
         auto c = pattern(x, y);
         return Rgba{c[0], c[1], c[2], 255};
       }},
      {"rgb_transparent.png",
       [](int x, int y) {
         auto c = pattern(x, y);
         return (c[0] == 64 && c[1] == 80 && c[2] == 48) ? Rgba{0, 0, 0, 0} : Rgba{c[0], c[1], c[2], 255};
       }},
      {"grey.png",
       [](int x, int y) {
         // The grey fixture takes its value from the red channel, x * 32. The value 96 is its
         // transparent one, so the whole column x = 3 must come out clear.
         const int v = pattern(x, y)[0];
         return v == 96 ? Rgba{0, 0, 0, 0} : Rgba{v, v, v, 255};
       }},
      {"grey_alpha.png",
       [](int x, int y) {
         auto c = pattern(x, y);
         // Red supplies the grey and the pattern's own alpha is kept, so the expected pixels here
         // are truly premultiplied and not just opaque.
         return Rgba{c[0], c[0], c[0], c[3]};
       }},
      {"palette.png", [&](int x, int y) { return palette[(x + y) % 4]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Asserted before use: without a picture, the size and pixel checks below would have nothing
    // to read.
    const auto picture = decode_picture(fixture(c.file));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 8);
    ASSERT_EQ(picture->height, 6);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(picture->pixels[static_cast<std::size_t>(y) * 8 + x], premultiplied(c.expected(x, y)))
            << "at " << x << "," << y;
      }
    }
  }
}

// Rewrites the chunk that starts at `at` (its length field) with a fresh checksum.
void refresh_crc(std::string& png, std::size_t at) {
  // Works on the raw bytes as unsigned char; a signed char of 0x80 or more would spread its sign
  // bit over the whole length.
  const auto* p = reinterpret_cast<const unsigned char*>(png.data()) + at;
  // PNG stores its numbers with the highest byte first.
  const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  // The checksum covers the chunk's type and body but not its length field: start 4 bytes in, and
  // take 4 bytes more than the body.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), p + 4, length + 4);
  // The checksum follows the length, the type and the body, again highest byte first. For IHDR at
  // 8 with a 13-byte body that is offset 29.
  for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
}

TEST(UiWin32PictureTest, DamagedOrUnsupportedFilesGiveNothing) {
  const std::string good = fixture("rgba.png");
  // Proves that the undamaged file decodes, so a refusal below comes from the damage and not from
  // a bad fixture.
  ASSERT_TRUE(decode_picture(good));
  constexpr std::size_t HEADER = 8;  // IHDR's length field; its body starts at 16
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::string& png) { png.clear(); }},
      {"not a PNG", [](std::string& png) { png[1] = 'J'; }},
      {"cut short", [](std::string& png) { png.resize(png.size() / 2); }},
      {"checksum wrong", [](std::string& png) { png[png.size() - 20] ^= 0x40; }},
      {"no end chunk", [](std::string& png) { png.resize(png.size() - 12); }},
      {"16 bits per sample",
       [](std::string& png) {
         // Byte 8 of the IHDR body is the bit depth. The checksum is renewed here and in the later
         // header cases so that the decoder refuses the value itself, not a checksum that no
         // longer fits.
         png[16 + 8] = 16;
         refresh_crc(png, HEADER);
       }},
      {"interlaced",
       [](std::string& png) {
         // Byte 12 of the IHDR body is the interlace method.
         png[16 + 12] = 1;
         refresh_crc(png, HEADER);
       }},
      {"zero width",
       [](std::string& png) {
         // Width takes the first four bytes of the body. The fixture is 8 wide, so clearing the
         // lowest byte makes the width zero.
         png[16 + 3] = 0;
         refresh_crc(png, HEADER);
       }},
      {"huge",
       [](std::string& png) {
         // Sets the second-highest byte of width and height, over 8 million each. The decoder has
         // to refuse such a size although the file itself is tiny.
         png[16 + 1] = 0x7f;
         png[16 + 5] = 0x7f;
         refresh_crc(png, HEADER);
       }},
      {"unknown critical chunk",
       [](std::string& png) {
         // IHDR takes 25 bytes: 4 for the length, 4 for the type, 13 for the body and 4 for the
         // checksum. This hits the first letter of the next chunk's type, where a capital marks a
         // chunk that a decoder must understand.
         png[HEADER + 25 + 4] = 'X';
         refresh_crc(png, HEADER + 25);
       }},
      {"height larger than the data",
       [](std::string& png) {
         // One row more than the six that the file holds, so the unpacked data runs out before the
         // last row.
         png[16 + 7] = 7;
         refresh_crc(png, HEADER);
       }},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so the damage does not add up.
    std::string png = good;
    c.damage(png);
    EXPECT_FALSE(decode_picture(png)) << c.what;
  }
}

Picture uniform(int width, int height, std::uint32_t pixel) {
  return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, pixel)};
}

TEST(UiWin32PictureTest, ScalingKeepsAPlainColourAndTheRequestedSize) {
  // Premultiplied like every pixel here, so no colour channel exceeds the alpha of 0x80.
  const std::uint32_t half_clear_teal = 0x80004040;
  // The banner at 100, 150, 200 and 50 percent, where 97.5 and 32.5 rows round up to 98 and 33,
  // and the extreme of a single pixel.
  const std::pair<int, int> sizes[] = {{640, 65}, {960, 98}, {1280, 130}, {320, 33}, {1, 1}};
  for (const auto& [width, height] : sizes) {
    const Picture scaled = scale_picture(uniform(640, 65, half_clear_teal), width, height);
    ASSERT_EQ(scaled.width, width);
    ASSERT_EQ(scaled.height, height);
    ASSERT_EQ(scaled.pixels.size(), static_cast<std::size_t>(width) * height);
    // Exact equality: the resampling weights must add up to one for every output pixel, or
    // rounding would shift the plain colour by a step.
    for (std::uint32_t pixel : scaled.pixels) ASSERT_EQ(pixel, half_clear_teal) << width << "x" << height;
  }
  // A size of zero gives a picture without pixels instead of a failure.
  EXPECT_TRUE(scale_picture(uniform(4, 4, 0), 0, 10).pixels.empty());
}

TEST(UiWin32PictureTest, ShrinkingAveragesAndGrowingInterpolates) {
  // 4 x 2 -> 2 x 1: each output pixel is the mean of a 2 x 2 block.
  const Picture blocks{4,
                       2,
                       {0xff000000, 0xff0000ff, 0xffffffff, 0xffffffff,  //
                        0xff0000ff, 0xff0000ff, 0xffffffff, 0xff000000}};
  const Picture shrunk = scale_picture(blocks, 2, 1);
  // In the left block three of four pixels have full blue: 3 * 255 / 4 = 191.25, which is 0xbf. In
  // the right block three of four are white, so every colour channel comes to 0xbf.
  EXPECT_EQ(shrunk.pixels, (std::vector<std::uint32_t>{0xff0000bf, 0xffbfbfbf}));

  // 2 x 1 black and white -> 8 x 1: the ends keep their colours and the middle climbs evenly.
  const Picture grown = scale_picture(Picture{2, 1, {0xff000000, 0xffffffff}}, 8, 1);
  ASSERT_EQ(grown.pixels.size(), 8u);
  EXPECT_EQ(grown.pixels.front(), 0xff000000u);
  EXPECT_EQ(grown.pixels.back(), 0xffffffffu);
  // Looks at the lowest channel only, which is enough because the picture runs from black to
  // white.
  for (std::size_t i = 1; i < grown.pixels.size(); ++i) {
    EXPECT_GE(grown.pixels[i] & 0xff, grown.pixels[i - 1] & 0xff);
  }
  // In source pixels the centre lies at 3.5 * 2 / 8 - 0.5 = 0.375 of the way from the first to the
  // second, and 0.375 * 255 = 95.6 rounds to 0x60.
  EXPECT_EQ(grown.pixels[3] & 0xff, 0x60u);  // centre at 3.5 / 8 of the way: 0.375 of white
}

}  // namespace
}  // namespace orvelle::ui::win32
