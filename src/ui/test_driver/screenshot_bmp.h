// Test-only: screenshots as BMP files. The driver writes what the window shows; the tests read
// the file back and look at single pixels. 24-bit, bottom-up rows padded to 4 bytes: the
// plainest form every viewer and converter reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "ui/style.h"

namespace orvelle::ui {

// Pixels top row first, each 0x00RRGGBB.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Color at(int x, int y) const;  // throws std::out_of_range outside the picture
};

std::string encode_bmp(const Screenshot& shot);

class BmpFormatError : public core::Error {
 public:
  using core::Error::Error;
};
// Reads what encode_bmp writes (24 or 32 bits, either row order); throws BmpFormatError.
Screenshot decode_bmp(std::string_view bytes);

}  // namespace orvelle::ui
