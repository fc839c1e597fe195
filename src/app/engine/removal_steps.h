// The six removal steps of the selective removal, one per component the installer manages. Each
// reports through `r` ("running", its start line, then its outcome) and returns true when its
// component is gone afterwards: status "pending" (back to not installed), never "ok".
//
// npm, msiexec and wmic that cannot be started are handled by their steps (files deleted
// directly, the next way of removing Node.js). Any other program that cannot be started (cmd,
// an uninstaller) leaves the step as platform::ProcessStartError, which the worker reports for
// that component alone. Every program is waited for without a time limit, except that msiexec
// finding another installation under way is waited out only up to MsiexecRetry's bound.
#pragma once

#include <string>

#include "app/engine/worker_reporter.h"
#include "app/node_git/msiexec_run.h"
#include "core/file_path.h"
#include "platform/registry.h"

namespace orvelle::app {

// The silent flags handed to Git's uninstaller.
inline constexpr const char* GIT_UNINSTALL_FLAGS = "/VERYSILENT /NORESTART /SUPPRESSMSGBOXES";

// npm uninstall -g of the package, then the leftovers in every folder npm may use
// (npm_global_prefixes); success when npm said so or the package directory is gone anyway.
// Without npm (or with one that cannot be started) the leftovers are all there is: the package
// folder and the shims are deleted directly, and success is the folder being gone.
bool uninstall_claude_code(WorkerReporter& r);

// msiexec /x with the product code from the uninstall entries (restart-required counts as
// removed; another installation under way is waited out within `retry`), falling back to wmic;
// where wmic cannot be started (current Windows 11 has none) the entry's own uninstall command
// is the last way, see node_uninstall_entry.h.
bool uninstall_node(WorkerReporter& r, platform::Registry& registry = platform::system_registry(),
                    const MsiexecRetry& retry = {});

// The registry's uninstall command through cmd, then the uninstaller files; detection decides.
bool uninstall_git(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Takes the Node.js and npm directories out of the machine PATH.
bool uninstall_path_entries(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Removes the context-menu entry, switches the classic menu off and restarts Explorer.
bool uninstall_context_menu(WorkerReporter& r, platform::Registry& registry = platform::system_registry());

// Clears the provider from Claude Code's settings.
bool uninstall_model_config(WorkerReporter& r);

// Whether %APPDATA%\npm\node_modules\@anthropic-ai\claude-code is a directory; or the same
// under another npm prefix.
bool claude_code_exists();
bool claude_code_exists(const core::FilePath& npm_prefix);

// Deletes what npm may leave of Claude Code under %APPDATA%\npm: the claude, claude.cmd and
// claude.ps1 launchers, and in node_modules\@anthropic-ai the claude-code directory and npm's
// ".claude-code-*" temporary directories; then the scope directory, node_modules and the prefix
// itself, each only if that left it empty.
// Other packages stay. Never fails: what cannot be deleted is left. The second form does the same
// under another npm prefix.
void clean_npm_claude_leftovers();
void clean_npm_claude_leftovers(const core::FilePath& npm_prefix);

// The text cmd gets after its own name to run `command` (as the registry holds it, quotes and
// all) followed by the silent flags: /s makes cmd drop exactly the first and the last double
// quote of what follows /c, so the quotes inside the command reach cmd as written.
std::string cmd_line_for_uninstall_command(const std::string& command);

}  // namespace orvelle::app
