#include "app/engine/worker_steps.h"

#include "app/detect/checks.h"

namespace orvelle::app {

RepairChecks system_repair_checks() {
  RepairChecks checks;
  checks.check_node = [] { return check_node(); };
  checks.check_git = [] { return check_git(); };
  checks.check_claude_code = [] { return check_claude_code(); };
  checks.check_path_entries = [] { return check_path_entries(); };
  checks.check_context_menu = [] { return check_context_menu(); };
  return checks;
}

}  // namespace orvelle::app
