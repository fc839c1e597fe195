// What the worker runs: the installation and removal steps, and the detection that decides
// which steps a repair needs. Both are handed to the worker, so that the steps can live in
// their own modules and tests can script machines that do not exist.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/detect/check_result.h"
#include "app/engine/worker_reporter.h"

namespace orvelle::app {

// Each step reports its own records through `r` and returns true when it succeeded. A failure
// the step handles itself is reported and returned as false; an exception that leaves an
// installation step ends the whole operation (its catch-all line, "error" and a detail for the
// step, then "done" with success false).
class WorkerSteps {
 public:
  virtual ~WorkerSteps() = default;

  virtual bool _install_node(WorkerReporter& r) = 0;
  virtual bool _install_git(WorkerReporter& r) = 0;
  virtual bool _install_claude_code(WorkerReporter& r) = 0;
  virtual bool _set_environment_paths(WorkerReporter& r) = 0;
  virtual bool _write_context_menu(WorkerReporter& r) = 0;

  virtual bool _uninstall_claude_code(WorkerReporter& r) = 0;
  virtual bool _uninstall_node(WorkerReporter& r) = 0;
  virtual bool _uninstall_git(WorkerReporter& r) = 0;
  virtual bool _uninstall_path_entries(WorkerReporter& r) = 0;
  virtual bool _uninstall_context_menu(WorkerReporter& r) = 0;
  virtual bool _uninstall_model_config(WorkerReporter& r) = 0;
};

// The detection a repair consults, one check immediately before each step.
struct RepairChecks {
  std::function<CheckResult()> check_node;
  std::function<CheckResult()> check_git;
  std::function<CheckResult()> check_claude_code;
  // The PATH directories still missing; empty when the PATH is complete.
  std::function<std::vector<std::string>()> check_path_entries;
  std::function<bool()> check_context_menu;
};

// The real checks of this machine.
RepairChecks system_repair_checks();

}  // namespace orvelle::app
