#include "app/update/updater.h"

namespace orvelle::app {

void apply_update(const core::FilePath& new_exe_path) { apply_update_with(new_exe_path, {}); }

}  // namespace orvelle::app
