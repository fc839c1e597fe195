// Finding installed products in the registry's uninstall entries, for the removal of Node.js
// (by its MSI product code) and Git for Windows (by its uninstall command). Neither search fails outward: a
// registry failure at worst gives no result, and the caller goes on with its fallback.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace orvelle::app {

// The uninstall roots under HKEY_LOCAL_MACHINE, searched in this order; each subkey is one
// installed product. The per-user roots are never searched: anyone can write an entry there,
// and its command would run as administrator.
inline constexpr const char* UNINSTALL_ROOT = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* UNINSTALL_ROOT_WOW64 =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The name of the first entry in the two machine roots whose DisplayName begins with `prefix`
// (letter case counts) — for a product installed from an MSI package, its product code.
//  - An entry without DisplayName is passed over.
//  - An entry that cannot be opened, or whose DisplayName cannot be read for another reason than
//    its absence, ends that root; the next root is searched.
//  - A root that does not exist is skipped. Any other failure — a DisplayName that is not text,
//    a root that cannot be opened or listed — ends the whole search with nothing.
std::optional<std::string> find_uninstall_string(std::string_view prefix,
                                                 platform::Registry& registry = platform::system_registry());

// The uninstall command, trimmed, of the first entry in the two machine roots whose DisplayName is text
// beginning with `prefix` (letter case counts) and that has a usable command: its
// QuietUninstallString, or, only when that value does not exist, its UninstallString. A value
// that is not text or is blank (a blank QuietUninstallString included) passes the entry over.
// Entries that cannot be opened or read end their root; other failures end the search, as above.
std::optional<std::string> find_uninstall_command(std::string_view prefix,
                                                  platform::Registry& registry = platform::system_registry());

// Git for Windows' own entry, and no other: many programs name themselves "Git..." (GitHub
// Desktop, GitKraken, Git LFS, Git Extensions) and their uninstallers must never run for ours.
// Its setup program writes DisplayName "Git" (older releases "Git version 2.44.0") and Publisher
// "The Git Development Community"; both must match exactly, letter case included.
inline constexpr const char* GIT_PUBLISHER = "The Git Development Community";
bool is_git_for_windows_entry(std::string_view display_name, std::string_view publisher);

// find_uninstall_command's search and rules, for the first entry that is_git_for_windows_entry
// accepts. An entry whose Publisher is missing, unreadable or not text is not Git's.
std::optional<std::string> find_git_uninstall_command(platform::Registry& registry = platform::system_registry());

// The program an uninstall command starts: the text between its leading quotes, else up to and
// including the first ".exe" (letter case aside), else up to the first blank.
std::string uninstall_command_program(std::string_view command);

}  // namespace orvelle::app
