// The six removal steps of the selective removal, one per component the installer manages. Each
// reports through `r` ("running", its start line, then its outcome) and returns true when its
// component is gone afterwards: status "pending" (back to not installed), never "ok".
//
// A program that cannot be started at all (npm, msiexec, wmic, cmd, an uninstaller) is not the
// step's to handle: platform::ProcessStartError leaves the step and ends the whole removal
// through the worker's catch-all. Every program is waited for without a time limit.
#pragma once

#include "core/file_path.h"
#include <string>

#include "app/worker_reporter.h"
#include "platform/registry.h"

namespace orvelle::app {

// The silent flags handed to Git's uninstaller.
inline constexpr const char* GIT_UNINSTALL_FLAGS = "/VERYSILENT /NORESTART /SUPPRESSMSGBOXES";

// npm uninstall -g of the package, then the leftovers; success when npm said so or the package
// directory is gone anyway.
bool _uninstall_claude_code(WorkerReporter& r);

// msiexec /x with the product code from the uninstall entries, falling back to wmic.
bool _uninstall_node(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// The registry's uninstall command through cmd, then the uninstaller files; detection decides.
bool _uninstall_git(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Takes the Node.js and npm directories out of the machine PATH.
bool _uninstall_path_entries(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Removes the context-menu entry, switches the classic menu off and restarts Explorer.
bool _uninstall_context_menu(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Clears the provider from Claude Code's settings.
bool _uninstall_model_config(WorkerReporter& r);

// Whether %APPDATA%\npm\node_modules\@anthropic-ai\claude-code is a directory.
bool _claude_code_exists();

// Deletes what npm may leave of Claude Code under %APPDATA%\npm: the claude, claude.cmd and
// claude.ps1 launchers, and in node_modules\@anthropic-ai the claude-code directory and npm's
// ".claude-code-*" temporary directories; then the scope directory, only if that left it empty.
// Other packages stay. Never fails: what cannot be deleted is left.
void _clean_npm_claude_leftovers();

// The text cmd gets after its own name to run `command` (as the registry holds it, quotes and
// all) followed by the silent flags: /s makes cmd drop exactly the first and the last double
// quote of what follows /c, so the quotes inside the command reach cmd as written.
std::string _cmd_line_for_uninstall_command(const std::string& command);

}  // namespace orvelle::app
