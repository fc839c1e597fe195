#include "platform/file_open.h"

namespace orvelle::platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace orvelle::platform
