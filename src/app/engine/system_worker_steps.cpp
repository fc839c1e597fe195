#include "app/engine/system_worker_steps.h"

#include "app/npm/claude_code_step.h"
#include "app/shell/context_menu.h"
#include "app/node_git/node_git_steps.h"
#include "app/engine/removal_steps.h"
#include "app/shell/system_path.h"

namespace orvelle::app {

InstallStepOptions SystemWorkerSteps::step_options() const {
  InstallStepOptions options;
  options.github_downloads = endpoints_.github_downloads;
  return options;
}

// NODE_STEP
bool SystemWorkerSteps::_install_node(WorkerReporter& r) { return app::_install_node(r, endpoints_, step_options()); }
// GIT_STEP
bool SystemWorkerSteps::_install_git(WorkerReporter& r) { return app::_install_git(r, endpoints_, step_options()); }
// CLAUDE_STEP
bool SystemWorkerSteps::_install_claude_code(WorkerReporter& r) { return app::_install_claude_code(r); }

bool SystemWorkerSteps::_set_environment_paths(WorkerReporter& r) { return app::_set_environment_paths(r); }

// MENU_STEP
bool SystemWorkerSteps::_write_context_menu(WorkerReporter& r) { return app::_write_context_menu(r); }

// REMOVAL_STEPS
bool SystemWorkerSteps::_uninstall_claude_code(WorkerReporter& r) { return app::_uninstall_claude_code(r); }
bool SystemWorkerSteps::_uninstall_node(WorkerReporter& r) { return app::_uninstall_node(r); }
bool SystemWorkerSteps::_uninstall_git(WorkerReporter& r) { return app::_uninstall_git(r); }
bool SystemWorkerSteps::_uninstall_path_entries(WorkerReporter& r) { return app::_uninstall_path_entries(r); }
bool SystemWorkerSteps::_uninstall_context_menu(WorkerReporter& r) { return app::_uninstall_context_menu(r); }
bool SystemWorkerSteps::_uninstall_model_config(WorkerReporter& r) { return app::_uninstall_model_config(r); }

}  // namespace orvelle::app
