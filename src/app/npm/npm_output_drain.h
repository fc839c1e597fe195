// Watching one npm attempt: its lines go to the log as they come, and an npm that stops moving
// is ended. npm stalls for good on some broken mirrors without failing; it also says nothing
// while it downloads, so a line or bytes moving (as the caller measures them) both count as
// progress, and a slow but moving install is left alone however long it takes.
#pragma once

#include <functional>
#include <string>

#include "app/engine/worker_reporter.h"
#include "app/npm/claude_code_step.h"
#include "platform/watched_process.h"

namespace orvelle::app {

// Logs each non-blank line of npm's output at "info" (trailing white space removed) until the
// output ends or npm has exited. `moved`, when given, is asked after each `limits.output_poll`
// without a line whether bytes moved since it was last asked. True when the attempt ended as a
// time-out: neither a line nor moved bytes for more than `limits.idle_timeout` (logged as
// "npm install {N}s 无新输出 [{label}]，中断。"), or an
// npm that did not exit within `limits.exit_wait` after its output ended; npm and everything it
// started is then killed. False when npm ended by itself; its exit code is then known.
//
// npm may leave helpers behind that keep the output open after npm itself has ended; they are
// not waited for (nor killed): the drain ends within one `limits.output_poll` of npm's exit.
bool drain_npm_output(platform::WatchedProcess& process, const std::string& label, WorkerReporter& r,
                      const ClaudeCodeStepLimits& limits = {}, const std::function<bool()>& moved = {});

// "npm install 30s 无新输出 [Tencent Cloud (CN)]，中断。" for the default limit; a limit that is
// not whole seconds is written with its fraction ("0.4s").
std::string npm_idle_timeout_text(std::chrono::milliseconds idle_timeout, const std::string& label);

}  // namespace orvelle::app
