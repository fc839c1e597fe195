// What the fuzz targets share: a way to stop on a broken property that libFuzzer records as a
// crash, and a scratch folder of the process's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_path.h"

namespace orvelle::fuzz {

// Stops the process with `what` on standard error when `holds` is false, so that libFuzzer
// keeps the input that broke the property.
void require(bool holds, std::string_view what);

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every `separator`, at most `limit` pieces (the last takes the rest).
std::vector<std::string_view> split_input(std::string_view input, char separator, std::size_t limit);

// An empty folder that belongs to this process alone, made on first use and removed when the
// process ends normally. Each call empties it again.
core::FilePath fresh_scratch_folder();

}  // namespace orvelle::fuzz
