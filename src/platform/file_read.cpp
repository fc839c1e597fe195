#include "platform/file_open.h"

namespace orvelle::platform {

std::optional<std::string> read_file(const core::FilePath& path) {
  std::FILE* stream = open_file(path, "rb");
  if (stream == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace orvelle::platform
