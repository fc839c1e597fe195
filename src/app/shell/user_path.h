// npm's folder on the session user's own PATH (HKEY_CURRENT_USER\Environment, value Path), where
// it belongs: %APPDATA%\npm is a folder one user can write, and on the machine PATH every
// account and service would search it, while a standard user could not even read another
// account's. It is stored unexpanded, as REG_EXPAND_SZ, so it follows the profile.
//
// Entry lists are formed and compared as for the machine PATH (system_path.h): split at ";",
// trimmed, empty ones dropped, compared whole and without regard to letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace orvelle::app {

inline constexpr const char* REG_USER_PATH_VALUE = "Path";

// npm's global folder of the session user, expanded ("%APPDATA%\npm" as written when their
// APPDATA is unknown).
std::string user_npm_folder();

// Whether the user's stored Path holds npm's folder, unexpanded or expanded. A missing key or
// value holds nothing; other registry failures come back.
platform::RegistryResult<bool> user_path_has_npm(platform::Registry& registry = platform::system_registry());

// Appends "%APPDATA%\npm" to the user's Path (creating the key or value when missing) and the
// expanded folder to this process's PATH, then broadcasts the change: true. False, with nothing
// written, when the Path already holds it in either form.
platform::RegistryResult<bool> add_npm_to_user_path(platform::Registry& registry = platform::system_registry());

// Drops both forms from the user's Path and the expanded one from this process's PATH, then
// broadcasts: true. False, with nothing written, when neither was there.
platform::RegistryResult<bool> remove_npm_from_user_path(platform::Registry& registry = platform::system_registry());

// Whether a machine PATH entry is npm's folder in some user's profile, as earlier versions of
// this program wrote it there: "%APPDATA%\npm", or a folder ending in \AppData\Roaming\npm.
bool is_profile_npm_entry(std::string_view entry);

// The machine PATH's entries that are npm's folder as this program wrote them there: those
// is_profile_npm_entry accepts, and the session user's or our own expanded %APPDATA%\npm; as
// stored.
platform::RegistryResult<std::vector<std::string>> profile_entries_on_system_path(
    platform::Registry& registry = platform::system_registry());

// Drops those entries from the machine PATH and this process's PATH; the entries dropped (none:
// nothing written).
platform::RegistryResult<std::vector<std::string>> remove_profile_entries_from_system_path(
    platform::Registry& registry = platform::system_registry());

}  // namespace orvelle::app
