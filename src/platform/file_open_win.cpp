#include "platform/file_open.h"

#include <string>

#include "platform/wide_path.h"

namespace orvelle::platform {

std::FILE* open_file(const core::FilePath& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(wide_path(path).c_str(), wide_mode.c_str());
}

}  // namespace orvelle::platform
