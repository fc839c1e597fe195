// `orvelle user-setup`: one user's own part of a deployment, run by the system as that user when
// they sign in (user_setup_registration.h), without administrator rights: npm's folder on their
// PATH, Claude Code in their profile, their classic-menu switch, and the provider the deployment
// kept. Its outcome is
// recorded in their HKEY_CURRENT_USER, where `orvelle doctor` reads whether their part is done.
#pragma once

#include <optional>
#include <string>

#include "app/constants.h"
#include "app/engine/components.h"
#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

inline constexpr const char* USER_SETUP_STATE_KEY = REG_OWN_USER_KEY;
// "<the entry's Version> ok" or "<the entry's Version> failed".
inline constexpr const char* USER_SETUP_STATE_VALUE = "UserSetup";

// The rows of the user's part, in the order they run: PATH, Claude Code, the classic folder
// menu switch (Windows 11), then the model
// configuration when the deployment kept a provider in `program_folder` (the folder of the
// program that runs).
Components user_setup_components(const core::FilePath& program_folder);

// Records how the user's run for the registered entry ended.
platform::RegistryResult<void> record_user_setup(bool succeeded,
                                                 platform::Registry& registry = platform::system_registry());

// Whether this user's part is done: nothing when no deployment registered one.
struct UserSetupState {
  bool done = false;
  std::string detail;
};
std::optional<UserSetupState> user_setup_state(platform::Registry& registry = platform::system_registry());

}  // namespace orvelle::app
