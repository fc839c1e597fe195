#include "core/file_path.h"

namespace orvelle::core {

PathStyle native_path_style() { return PathStyle::windows; }

}  // namespace orvelle::core
