// The current user's PowerShell execution policy. `claude` is started from PowerShell (the
// folder context-menu entry opens it there), and npm's claude.ps1 wrapper does not run under
// the Windows default, which forbids scripts.
#pragma once

#include "app/engine/worker_reporter.h"

namespace orvelle::app {

// Asks `powershell` for the CurrentUser policy; unless it is RemoteSigned, Unrestricted or
// Bypass (in any letter case), sets it to RemoteSigned. Records: none when nothing had to
// change; else "Setting PowerShell execution policy to RemoteSigned (CurrentUser)..." (info)
// and then "PowerShell 执行策略已设为 RemoteSigned。" (ok) or "Could not set execution policy:
// {detail}" (warn, the error output trimmed, or the output when that is empty). A failure to
// set the policy never fails the caller; a PowerShell that cannot be started throws
// platform::ProcessStartError.
void ensure_ps_execution_policy(WorkerReporter& r);

}  // namespace orvelle::app
