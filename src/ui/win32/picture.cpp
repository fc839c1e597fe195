/*
 * Decodes PNG bytes into premultiplied pixels and resamples such pictures in plain memory, with
 * zlib for CRCs and inflating. Decoding runs in stages that each need the one before: read_chunks
 * checks and gathers the chunks, inflate_exactly unpacks the joined image data into a buffer sized
 * from the header, unfilter restores the samples, and pixel_at turns each sample group into one
 * 0xAARRGGBB value. A failure in a stage before the pixel conversion makes the whole decode return
 * nothing. Scaling works on the finished pixels alone, one axis after the other, with weights
 * computed beforehand for each axis.
 */
#include "ui/win32/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <zlib.h>

namespace orvelle::ui::win32 {
namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint32_t MAX_SIDE = 16384;
// The limit of 16,777,216 pixels keeps the unpacked rows at about 64 MiB at most (four bytes a
// pixel plus one filter byte a row), so the cast of the output size to uInt in inflate_exactly
// loses nothing. A 4096 by 4096 picture just fits.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 24;

// The values are those of the PNG header's colour type byte, which parse_header stores
// unconverted, so they can't be renumbered.
enum ColourType : int { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

std::uint32_t read_be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Also serves as the validity test for colour types: 0 means unknown, and parse_header rejects it.
// With 8-bit samples the channel count equals the bytes per pixel.
int channels_of(int colour_type) {
  switch (colour_type) {
    case grey: return 1;
    case rgb: return 3;
    case palette: return 1;
    case grey_alpha: return 2;
    case rgba: return 4;
    default: return 0;
  }
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = 0;
};

struct Chunks {
  Header header;
  std::string image_data;
  std::array<std::uint32_t, 256> palette{};  // non-premultiplied 0xAARRGGBB
  std::size_t palette_size = 0;
  std::optional<std::array<std::uint8_t, 3>> transparent;  // the colour tRNS makes clear (grey: [0])
};

// Fills the header even when it returns false, so its fields count only after success. Depth must
// be 8 here, which lets the later stages treat one byte as one sample.
bool parse_header(const unsigned char* data, std::uint32_t length, Header& header) {
  if (length != 13) return false;
  header.width = read_be32(data);
  header.height = read_be32(data + 4);
  header.colour_type = data[9];
  const int depth = data[8], compression = data[10], filter = data[11], interlace = data[12];
  return header.width > 0 && header.height > 0 && header.width <= MAX_SIDE && header.height <= MAX_SIDE &&
         std::uint64_t{header.width} * header.height <= MAX_PIXELS && depth == 8 &&
         channels_of(header.colour_type) > 0 && compression == 0 && filter == 0 && interlace == 0;
}

// Must run after PLTE for palette pictures: palette_size is still 0 before it, so a tRNS with any
// entries is rejected. Colour types that carry their own alpha are rejected too.
bool parse_transparency(const unsigned char* data, std::uint32_t length, Chunks& chunks) {
  switch (chunks.header.colour_type) {
    case palette:
      if (length > chunks.palette_size) return false;
      for (std::uint32_t i = 0; i < length; ++i) {
        // Replaces just the alpha byte: 0xff102030 with a data byte of 0x80 becomes 0x80102030. A
        // tRNS shorter than the palette leaves the remaining entries opaque, as PLTE set them.
        chunks.palette[i] = (chunks.palette[i] & 0x00ffffffu) | (std::uint32_t{data[i]} << 24);
      }
      return true;
    case grey:
      if (length != 2) return false;
      // A sample of 8 bits only ever equals a value below 256.
      if (data[0] == 0) chunks.transparent = std::array<std::uint8_t, 3>{data[1], 0, 0};
      return true;
    case rgb:
      if (length != 6) return false;
      if (data[0] == 0 && data[2] == 0 && data[4] == 0) {
        chunks.transparent = std::array<std::uint8_t, 3>{data[1], data[3], data[5]};
      }
      return true;
    default: return false;
  }
}

// Succeeds only on reaching IEND with image data present, and with a palette if the colour type
// needs one. Bytes after IEND are not looked at.
bool read_chunks(const std::string& bytes, Chunks& chunks) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < sizeof SIGNATURE || std::memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0) return false;
  std::size_t at = sizeof SIGNATURE;
  bool have_header = false;
  // Twelve bytes are the fixed cost of a chunk: length, type and CRC, four each. The offset stays
  // at or below the size of the input, so the unsigned subtraction can't wrap.
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = read_be32(data + at);
    // Checked before the body or its CRC is read, so a length running past the end of the input
    // stops here.
    if (length > bytes.size() - at - 12) return false;
    const unsigned char* type = data + at + 4;
    const unsigned char* body = type + 4;
    // The CRC covers type and body but not the length field. Type and body are adjacent in memory,
    // so one call spans both.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
    if (crc != read_be32(body + length)) return false;
    at += std::size_t{length} + 12;

    const std::string name(reinterpret_cast<const char*>(type), 4);
    // The first chunk has to be IHDR, because tRNS and the final palette check depend on the
    // colour type. A second IHDR falls through to the critical-chunk test and is refused.
    if (!have_header) {
      if (name != "IHDR" || !parse_header(body, length, chunks.header)) return false;
      have_header = true;
    } else if (name == "PLTE") {
      if (length % 3 != 0 || length / 3 > 256 || length == 0) return false;
      chunks.palette_size = length / 3;
      for (std::size_t i = 0; i < chunks.palette_size; ++i) {
        chunks.palette[i] =
            0xff000000u | (std::uint32_t{body[3 * i]} << 16) | (std::uint32_t{body[3 * i + 1]} << 8) | body[3 * i + 2];
      }
    } else if (name == "tRNS") {
      if (!parse_transparency(body, length, chunks)) return false;
    } else if (name == "IDAT") {
      // A single zlib stream may be split across IDAT chunks at any byte, so the pieces are joined
      // in file order before inflating.
      chunks.image_data.append(reinterpret_cast<const char*>(body), length);
    } else if (name == "IEND") {
      return !chunks.image_data.empty() && (chunks.header.colour_type != palette || chunks.palette_size > 0);
    } else if ((type[0] & 0x20) == 0) {
      // Bit 0x20 separates lower from upper case in ASCII, and an upper-case first letter marks a
      // chunk as critical. So gAMA is skipped, whereas an unfamiliar chunk starting with a capital
      // ends the read.
      return false;  // a critical chunk this reader does not know
    }
  }
  return false;
}

// The caller sizes the output beforehand. One Z_FINISH call must both reach the end of the stream
// and fill the buffer: too little data leaves avail_out above 0, and too much prevents
// Z_STREAM_END.
bool inflate_exactly(const std::string& compressed, std::vector<unsigned char>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool complete = result == Z_STREAM_END && stream.avail_out == 0;
  // Releases zlib's internal state on success and failure alike, which is why the result is worked
  // out first and returned afterwards.
  inflateEnd(&stream);
  return complete;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. The tie order is part of the
// PNG format, so the comparisons can't be reordered. The arithmetic is in int because the estimate
// can be negative or exceed 255.
unsigned char paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Undoes the per-row filters in place; rows keep their leading filter byte.
bool unfilter(std::vector<unsigned char>& rows, std::size_t stride, std::size_t height, std::size_t pixel_bytes) {
  const std::size_t row_bytes = stride - 1;
  for (std::size_t y = 0; y < height; ++y) {
    unsigned char* row = rows.data() + y * stride + 1;
    // Rows are handled from the top down and bytes from left to right, so the neighbours read
    // below already hold restored values, as the filters require. Neighbours outside the picture
    // count as 0.
    const unsigned char* above = y > 0 ? rows.data() + (y - 1) * stride + 1 : nullptr;
    const int filter = row[-1];
    for (std::size_t x = 0; x < row_bytes; ++x) {
      // The left neighbour is the same channel of the previous pixel, hence a step of pixel_bytes
      // rather than one byte.
      const int left = x >= pixel_bytes ? row[x - pixel_bytes] : 0;
      const int up = above ? above[x] : 0;
      const int up_left = above && x >= pixel_bytes ? above[x - pixel_bytes] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, up_left); break;
        default: return false;
      }
      // The sum wraps modulo 256, as PNG filters expect: 250 + 10 is stored as 4.
      row[x] = static_cast<unsigned char>(row[x] + predicted);
    }
  }
  return true;
}

// Adding 127 before the division rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 =
// 100. Alpha 255 leaves a channel unchanged and alpha 0 clears it.
std::uint32_t premultiply(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  const auto times_alpha = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (times_alpha(r) << 16) | (times_alpha(g) << 8) | times_alpha(b);
}

std::uint32_t pixel_at(const Chunks& chunks, const unsigned char* p) {
  // Grey pictures pass 0 for the second and third values because parse_transparency stores their
  // key as {value, 0, 0}.
  const auto clear_if = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto& key = chunks.transparent;
    return key && (*key)[0] == r && (*key)[1] == g && (*key)[2] == b;
  };
  switch (chunks.header.colour_type) {
    case grey: return clear_if(p[0], 0, 0) ? 0 : premultiply(p[0], p[0], p[0], 255);
    case grey_alpha: return premultiply(p[0], p[0], p[0], p[1]);
    case rgb: return clear_if(p[0], p[1], p[2]) ? 0 : premultiply(p[0], p[1], p[2], 255);
    case rgba: return premultiply(p[0], p[1], p[2], p[3]);
    default: {
      // An index beyond the palette gives a fully transparent pixel and does not fail the picture.
      if (p[0] >= chunks.palette_size) return 0;
      const std::uint32_t c = chunks.palette[p[0]];
      return premultiply((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, c >> 24);
    }
  }
}

// One output sample of a 1-D resampling: the source samples it mixes and their weights.
struct Tap {
  int first = 0;
  std::vector<float> weights;
};

// The weights of each tap add up to 1, apart from rounding, so flat areas keep their value.
// Shrinking 3 samples to 2 gives a ratio of 1.5: output 0 covers 0 to 1.5 and takes 2/3 of sample
// 0 and 1/3 of sample 1. Growing 2 to 4, output 1 has its centre at 0.25 and takes 3/4 and 1/4.
// Equal sizes use the shrinking branch and yield one weight of 1.
std::vector<Tap> resampling_taps(int from, int to) {
  std::vector<Tap> taps(static_cast<std::size_t>(to));
  const double ratio = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    Tap& tap = taps[static_cast<std::size_t>(i)];
    if (to <= from) {
      // Shrinking: each output sample is the average of the source span it covers.
      const double begin = i * ratio, end = (i + 1) * ratio;
      tap.first = static_cast<int>(begin);
      // The test against from keeps the index inside the source if rounding pushes end slightly
      // past it.
      for (int j = tap.first; j < from && j < end; ++j) {
        const double covered = std::min<double>(end, j + 1) - std::max<double>(begin, j);
        tap.weights.push_back(static_cast<float>(covered / ratio));
      }
    } else {
      // Growing: linear interpolation between the two nearest source samples.
      const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
      tap.first = static_cast<int>(centre);
      const float fraction = static_cast<float>(centre - tap.first);
      tap.weights.push_back(1.0f - fraction);
      // The last source sample has no right-hand neighbour. The clamp has already made its
      // fraction 0, so leaving the weight out loses nothing.
      if (tap.first + 1 < from) tap.weights.push_back(fraction);
    }
  }
  return taps;
}

std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xff; }

}  // namespace

std::optional<Picture> decode_picture(const std::string& bytes) {
  Chunks chunks;
  if (!read_chunks(bytes, chunks)) return std::nullopt;
  const Header& header = chunks.header;
  const std::size_t pixel_bytes = static_cast<std::size_t>(channels_of(header.colour_type));
  // Each row starts with its filter byte: a 3-pixel RGB row takes 1 + 9 = 10 bytes. The size
  // checks in read_chunks come before this arithmetic and the allocation that follows.
  const std::size_t stride = 1 + header.width * pixel_bytes;
  std::vector<unsigned char> rows(stride * header.height);
  if (!inflate_exactly(chunks.image_data, rows) || !unfilter(rows, stride, header.height, pixel_bytes)) {
    return std::nullopt;
  }
  Picture picture{static_cast<int>(header.width), static_cast<int>(header.height), {}};
  picture.pixels.resize(std::size_t{header.width} * header.height);
  for (std::size_t y = 0; y < header.height; ++y) {
    const unsigned char* row = rows.data() + y * stride + 1;
    for (std::size_t x = 0; x < header.width; ++x) {
      picture.pixels[y * header.width + x] = pixel_at(chunks, row + x * pixel_bytes);
    }
  }
  return picture;
}

// Mixing the four channels independently is valid because the pixels are premultiplied:
// transparent pixels add no colour to their neighbours. Sizes of zero or less give an empty
// picture.
Picture scale_picture(const Picture& picture, int width, int height) {
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return {};
  if (width == picture.width && height == picture.height) return picture;
  const std::vector<Tap> across = resampling_taps(picture.width, width);
  const std::vector<Tap> down = resampling_taps(picture.height, height);

  // Across first, into four channels of floats per pixel; then down into the result.
  std::vector<float> wide(static_cast<std::size_t>(width) * picture.height * 4);
  // This pass keeps the source height and changes just the width. The buffer starts at zero
  // because the weights are summed into it.
  for (int y = 0; y < picture.height; ++y) {
    const std::uint32_t* source = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    float* out = wide.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[static_cast<std::size_t>(x)];
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const std::uint32_t pixel = source[tap.first + static_cast<int>(k)];
        // Channel 0 is alpha (shift 24) and channel 3 is blue (shift 0); the packing at the end
        // uses the same order.
        for (int c = 0; c < 4; ++c) out[x * 4 + c] += tap.weights[k] * static_cast<float>(channel(pixel, 24 - 8 * c));
      }
    }
  }
  Picture scaled{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      float sum[4] = {};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* in = wide.data() + (static_cast<std::size_t>(tap.first) + k) * width * 4 + x * 4;
        for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * in[c];
      }
      std::uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) {
        // Values are rounded once, after both passes, so the error of the first isn't amplified.
        // The clamp stops a rounding error from spilling into the next channel.
        const auto value = static_cast<std::uint32_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        pixel |= value << (24 - 8 * c);
      }
      scaled.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
    }
  }
  return scaled;
}

}  // namespace orvelle::ui::win32
