#include "app/update/updater.h"

#include <iostream>

#include "core/path_text.h"

namespace orvelle::app {

void apply_update(const StagedUpdate& update) {
  std::cout << "[updater] Non-Windows: would replace exe with " << core::path_to_utf8(update.exe) << std::endl;
}

}  // namespace orvelle::app
