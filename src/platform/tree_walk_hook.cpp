#include "platform/tree_walk_hook.h"

#ifdef ORVELLE_TESTING_HOOKS

#include <functional>
#include <mutex>
#include <utility>

#include "platform/file_system.h"

namespace orvelle::platform {
namespace {

std::mutex hook_mutex;
std::function<void(const core::FilePath&)> hook;

}  // namespace

void set_tree_walk_hook_for_testing(std::function<void(const core::FilePath&)> new_hook) {
  const std::lock_guard lock(hook_mutex);
  hook = std::move(new_hook);
}

void before_opening_tree_entry(const core::FilePath& entry) {
  std::function<void(const core::FilePath&)> current;
  {
    const std::lock_guard lock(hook_mutex);
    current = hook;
  }
  // Called unlocked: the hook changes the tree and may well remove parts of it itself.
  if (current) current(entry);
}

}  // namespace orvelle::platform

#endif
