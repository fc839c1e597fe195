// The component table in the order the worker walks it. A row moved by mistake changes the
// order of real installations and removals, so the expected orders are written out here.
#include "app/engine/components.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/engine/worker_message.h"

namespace orvelle::app {
namespace {

TEST(ComponentTableTest, TheThreeWalksTakeTheRowsInTheirOrder) {
  EXPECT_EQ(describe_component_order(system_components()),
            "install: node git claude path menu\n"
            "repair: node git claude path menu\n"
            "removal: claude node git path menu model\n");
}

TEST(ComponentTableTest, EveryRowCarriesItsStepAndOnlyTheModelRowIsNeverInstalled) {
  Components table = system_components();
  for (const StepId step : {STEP_NODE, STEP_GIT, STEP_CLAUDE, STEP_PATH, STEP_MENU, STEP_MODEL}) {
    const Component& row = component_row(table, step);
    EXPECT_EQ(row.step, step);
    EXPECT_TRUE(row.remove) << row.name;
    EXPECT_EQ(static_cast<bool>(row.install), step != STEP_MODEL) << row.name;
    EXPECT_EQ(static_cast<bool>(row.missing), step != STEP_MODEL) << row.name;
  }
  table.pop_back();
  EXPECT_THROW(component_row(table, STEP_MODEL), std::out_of_range);
}

}  // namespace
}  // namespace orvelle::app
