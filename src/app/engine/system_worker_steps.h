// The steps the worker runs on a real machine: each call goes to the module that owns the
// component. The endpoints choose where the Node.js and Git installers come from.
#pragma once

#include "app/download/endpoints.h"
#include "app/node_git/node_git_steps.h"
#include "app/engine/worker_steps.h"

namespace orvelle::app {

class SystemWorkerSteps final : public WorkerSteps {
 public:
  explicit SystemWorkerSteps(Endpoints endpoints = {}) : endpoints_(std::move(endpoints)) {}

  bool _install_node(WorkerReporter& r) override;
  bool _install_git(WorkerReporter& r) override;
  bool _install_claude_code(WorkerReporter& r) override;
  bool _set_environment_paths(WorkerReporter& r) override;
  bool _write_context_menu(WorkerReporter& r) override;

  bool _uninstall_claude_code(WorkerReporter& r) override;
  bool _uninstall_node(WorkerReporter& r) override;
  bool _uninstall_git(WorkerReporter& r) override;
  bool _uninstall_path_entries(WorkerReporter& r) override;
  bool _uninstall_context_menu(WorkerReporter& r) override;
  bool _uninstall_model_config(WorkerReporter& r) override;

 private:
  InstallStepOptions step_options() const;

  Endpoints endpoints_;
};

}  // namespace orvelle::app
