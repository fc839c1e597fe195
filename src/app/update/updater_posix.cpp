#include "app/update/updater.h"

#include <iostream>

#include "core/path_text.h"

namespace orvelle::app {

void apply_update(const core::FilePath& new_exe_path) {
  std::cout << "[updater] Non-Windows: would replace exe with " << core::path_to_utf8(new_exe_path) << std::endl;
}

}  // namespace orvelle::app
