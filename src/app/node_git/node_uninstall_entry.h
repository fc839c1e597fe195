// What the Node.js removal reads from the uninstall entry that find_uninstall_string found, for
// the way it takes when wmic cannot be started (current Windows 11 no longer has it): the
// entry's own uninstall command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace orvelle::app {

// The trimmed QuietUninstallString (or, when that value does not exist, UninstallString) of the
// entry named `entry` under the first of the two machine uninstall roots that has it; nothing
// when neither value is non-blank text or the entry cannot be read.
std::optional<std::string> node_uninstall_command(const std::string& entry,
                                                  platform::Registry& registry = platform::system_registry());

// The product code an MSI uninstall command names ("MsiExec.exe /I{GUID}" or "/X{GUID}", in any
// letter case), or nothing when the command does not run msiexec with one.
std::optional<std::string> msi_product_code_in(std::string_view command);

}  // namespace orvelle::app
