// The full path of the running executable.
#pragma once

#include "core/file_path.h"

namespace orvelle::platform {

core::FilePath executable_path();

}  // namespace orvelle::platform
