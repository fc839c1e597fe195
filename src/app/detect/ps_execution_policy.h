// The current user's PowerShell execution policy. `claude` is started from PowerShell (the
// folder context-menu entry opens it there), and npm's claude.ps1 wrapper does not run under
// the Windows default, which forbids scripts.
#pragma once

#include <chrono>

#include "app/engine/worker_reporter.h"

namespace orvelle::app {

// Asks `powershell` for the CurrentUser policy; unless it is RemoteSigned, Unrestricted or
// Bypass (in any letter case), sets it to RemoteSigned. Records: none when nothing had to
// change; else "Setting PowerShell execution policy to RemoteSigned (CurrentUser)..." (info)
// and then "PowerShell 执行策略已设为 RemoteSigned。" (ok) or "Could not set execution policy:
// {detail}" (warn, the error output trimmed, or the output when that is empty). A failure to
// set the policy never fails the caller. A PowerShell that cannot be started (offices block it
// by policy or security software) is skipped with POWERSHELL_BLOCKED (warn): npm and Claude
// Code need no PowerShell.
void ensure_ps_execution_policy(WorkerReporter& r);

// Whether PowerShell starts for the signed-in user and runs a command within `time_limit`: the
// folder menu's entry opens Claude Code through it.
bool powershell_starts(std::chrono::milliseconds time_limit);

inline constexpr const char* POWERSHELL_BLOCKED =
    "PowerShell 无法启动（可能被组策略或安全软件阻止），已跳过执行策略设置：在 PowerShell 中运行 claude "
    "可能被拒绝，在命令提示符 (cmd) 中可以正常使用。";

}  // namespace orvelle::app
