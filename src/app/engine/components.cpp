#include "app/engine/components.h"

#include <algorithm>
#include <stdexcept>

#include "app/deploy/user_setup_registration.h"
#include "app/detect/checks.h"
#include "app/engine/removal_steps.h"
#include "app/node_git/node_git_steps.h"
#include "app/npm/claude_code_step.h"
#include "app/shell/context_menu.h"
#include "app/shell/system_path.h"

namespace orvelle::app {

// Engine order, which the installation and the repair walk from the top:
// - Node.js before Claude Code: npm comes with Node.js.
// - Git before Claude Code: Claude Code finds its shell through Git for Windows.
// - PATH after the programs whose folders it lists, so that it can check them.
// - The context menu last: the entry it writes starts `claude`.
// - The model configuration is never installed by the worker; only the removal has a use for
//   its row, as the last.
// The removal takes Claude Code first (removed_first): it is taken away with the npm that the
// Node.js removal takes away. The other rows follow from the top.
namespace {

// Claude Code for the session user now, by npm in their profile. Removing it also takes away a
// deployment's registration, so that no later sign-in installs it again.
Component claude_code_now() {
  return {STEP_CLAUDE,
          "claude",
          [](WorkerReporter& r) { return install_claude_code(r); },
          [] { return !check_claude_code().installed; },
          [](WorkerReporter& r) {
            const bool removed = uninstall_claude_code(r);
            return remove_user_setup(r) && removed;
          },
          true};
}

// With nobody signed in: registered to be installed for each user as they sign in
// (user_setup_registration.h). What earlier sign-ins installed stays in those profiles.
Component claude_code_at_each_sign_in() {
  return {STEP_CLAUDE,
          "claude",
          [](WorkerReporter& r) { return register_user_setup(r); },
          [] { return !registered_user_setup_version().has_value(); },
          [](WorkerReporter& r) { return remove_user_setup(r); },
          true};
}

}  // namespace

Components system_components(const Endpoints& endpoints) {
  InstallStepOptions options;
  options.github_downloads = endpoints.github_downloads;
  return {
      {STEP_NODE, "node", [endpoints, options](WorkerReporter& r) { return install_node(r, endpoints, options); },
       [] { return !check_node().installed; }, [](WorkerReporter& r) { return uninstall_node(r); }},
      {STEP_GIT, "git", [endpoints, options](WorkerReporter& r) { return install_git(r, endpoints, options); },
       [] { return !check_git().installed; }, [](WorkerReporter& r) { return uninstall_git(r); }},
      per_user_work_deferred() ? claude_code_at_each_sign_in() : claude_code_now(),
      {STEP_PATH, "path", [](WorkerReporter& r) { return set_environment_paths(r); }, [] { return path_step_needed(); },
       [](WorkerReporter& r) { return uninstall_path_entries(r); }},
      {STEP_MENU, "menu", [](WorkerReporter& r) { return write_context_menu(r); }, [] { return !check_context_menu(); },
       [](WorkerReporter& r) { return uninstall_context_menu(r); }},
      {STEP_MODEL, "model", {}, {}, [](WorkerReporter& r) { return uninstall_model_config(r); }},
  };
}

std::vector<const Component*> removal_order(const Components& components) {
  std::vector<const Component*> order;
  for (const Component& row : components) order.push_back(&row);
  std::stable_partition(order.begin(), order.end(), [](const Component* row) { return row->removed_first; });
  return order;
}

Component& component_row(Components& components, StepId step) {
  for (Component& row : components) {
    if (row.step == step) return row;
  }
  throw std::out_of_range("no component row for step " + std::to_string(step_number(step)));
}

std::string describe_component_order(const Components& components) {
  std::string install = "install:";
  std::string repair = "repair:";
  for (const Component& row : components) {
    if (row.install) install += " " + std::string(row.name);
    if (row.install && row.missing) repair += " " + std::string(row.name);
  }
  std::string removal = "removal:";
  for (const Component* row : removal_order(components)) {
    if (row->remove) removal += " " + std::string(row->name);
  }
  return install + "\n" + repair + "\n" + removal + "\n";
}

}  // namespace orvelle::app
