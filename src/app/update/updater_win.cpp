#include "app/update/updater.h"

namespace orvelle::app {

void apply_update(const StagedUpdate& update) { apply_update_with(update, {}); }

}  // namespace orvelle::app
