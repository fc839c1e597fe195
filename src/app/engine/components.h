// The components the installer manages, as one table: each row names its component and holds
// what the three operations do with it (install, tell whether a repair must install it, remove).
// The installation, the repair and the removal are walks over the table (installer_worker.cpp);
// the order rules are written once, beside the table in components.cpp. A test machine replaces
// a row's functions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/download/endpoints.h"
#include "app/engine/worker_reporter.h"

namespace orvelle::app {

// Reports its own records through the reporter and returns true when it succeeded. A failure
// the function handles itself is reported and returned as false; an exception that leaves an
// installation step ends the whole operation (its catch-all line, "error" and a detail for the
// step, then "done" with success false), one that leaves a removal ends that removal only.
using ComponentAction = std::function<bool(WorkerReporter&)>;

struct Component {
  StepId step = STEP_NODE;  // the step its records carry
  std::string_view name;    // the key of its detection row ("node" ... "model")
  // Empty where the operation leaves the component alone (the model configuration is chosen on
  // the provider pages, never installed by the worker).
  ComponentAction install;
  // Whether a repair must run `install`; asked just before the step would run, so that it sees
  // what the earlier steps changed. Empty where `install` is.
  std::function<bool()> missing;
  ComponentAction remove;
  // Removed ahead of the other rows, whatever its place (see components.cpp).
  bool removed_first = false;
};

using Components = std::vector<Component>;

// The rows of this machine, in engine order. `endpoints` choose where the Node.js and Git
// installers come from.
Components system_components(const Endpoints& endpoints = {});

// The rows in the order the removal takes them.
std::vector<const Component*> removal_order(const Components& components);

// The row of `step`; throws std::out_of_range when the table has none.
Component& component_row(Components& components, StepId step);

// The orders of the three walks by row name, one line each:
// "install: ...", "repair: ..." and "removal: ...".
std::string describe_component_order(const Components& components);

}  // namespace orvelle::app
