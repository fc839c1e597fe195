// The PATH a terminal opened now would get: Windows builds it from the machine's Path and then
// the user's Path in the registry. Our own process may carry an older or a changed PATH (the
// installer adds to it as it goes), so what the user will meet is read from the source.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

// The folders of the machine's and then the user's Path, %references% expanded, blanks and
// quotes dropped. Nothing when neither value can be read (no registry on this platform).
std::optional<std::vector<core::FilePath>> new_terminal_path(platform::Registry& registry);

// The program `name` as a new terminal would find it; this process's PATH is searched instead
// only when the registry has no Path to give.
std::optional<core::FilePath> find_for_new_terminal(platform::Registry& registry, std::string_view name);

// The PATH value to give a program started from such a terminal, or nothing.
std::optional<std::string> new_terminal_path_value(platform::Registry& registry);

}  // namespace orvelle::app
