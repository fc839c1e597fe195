#include "platform/file_open.h"

namespace orvelle::platform {

std::FILE* open_file(const core::FilePath& path, const char* mode) { return std::fopen(path.utf8().c_str(), mode); }

}  // namespace orvelle::platform
