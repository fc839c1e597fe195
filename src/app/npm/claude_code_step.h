// The Claude Code installation step: `npm install -g @anthropic-ai/claude-code` against the
// first npm registry that has the package and does not stall.
//
// Records it sends (all through the reporter), in order:
//   "step" running; the PowerShell execution-policy lines (ps_execution_policy.h); then either
//   - already installed: log "Claude Code 已安装: {ver}" (ok), "step" ok, "detail" {ver};
//   - no npm: log error, "step" error, "detail" "未找到 npm";
//   - one "正在检查源" line per registry, each followed by "源可用" or "源不可用"; nothing
//     reachable: log error, "step" error, "detail" "网络错误";
//   - per attempt: after an attempt the step ended itself, one "清除中断的 npm 安装留下的文件夹"
//     line per leftover it removed (npm_leftovers.h); "运行中: ..." and npm's own lines, then a
//     time-out, failure or start-error warning; every attempt failed: log error, "step" error
//     and "detail" NPM_FAILED_DETAIL;
//   - npm's success is checked by running the installed program (claude_program.h); a
//     placeholder is mended first (claude_platform_package.h, with its own lines). When it
//     still does not run: an error line saying why, "step" error, "detail" "无法运行";
//   - success: log "Claude Code 安装完成: {ver2}" (ok), "detail" {ver2}, "step" ok — detail
//     before status here; {ver2} is what the program printed for `--version`.
// Returns true when Claude Code runs at the end. A PowerShell that cannot be started only
// costs the execution policy (a warning); the step goes on.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/engine/worker_reporter.h"
#include "app/npm/claude_program.h"
#include "platform/registry.h"

namespace orvelle::app {

inline constexpr const char* CLAUDE_NPM_PACKAGE = "@anthropic-ai/claude-code";
// Attempts on one registry before the next one is tried; only silent (stalled) attempts are
// retried, a failing exit code moves on at once.
inline constexpr int NPM_MAX_RETRIES = 3;

// The failed row's detail when every reachable registry's npm failed; npm's own lines are in
// the log.
inline constexpr const char* NPM_FAILED_DETAIL = "npm 安装出错，详见日志";

struct NpmRegistry {
  // Handed to npm exactly as written; only the probe drops trailing slashes.
  std::string url;
  std::string label;
  bool operator==(const NpmRegistry&) const = default;
};

// The registries in the order they are probed and tried: two mainland mirrors around the
// official registry, which is often slow or cut off there but still beats the second mirror.
// Test builds take ORVELLE_TEST_NPM_REGISTRY alone instead when it is set.
std::vector<NpmRegistry> default_npm_registries();

struct ClaudeCodeStepLimits {
  // Time without a line of output and without bytes moving in npm's folders
  // (npm_activity.h) after which an npm attempt is abandoned (measured strictly: more than this).
  std::chrono::milliseconds idle_timeout{30000};
  // The longest single wait for npm's next line, so that an exited npm is noticed soon.
  std::chrono::milliseconds output_poll{1000};
  // Once the output has ended: how long each wait for a straggling line lasts.
  std::chrono::milliseconds final_drain_wait{100};
  // Once the output has ended: how long npm may take to exit before it counts as stalled.
  std::chrono::milliseconds exit_wait{5000};
  // Each registry probe's connect limit and its limit for the answer.
  std::chrono::milliseconds probe_timeout{10000};
};

struct ClaudeCodeStepOptions {
  std::vector<NpmRegistry> registries = default_npm_registries();
  ClaudeCodeStepLimits limits{};
  ClaudeProgramLimits program_limits{};
  // Where the note goes that the user's npm registry line is ours (update_registry.h); nothing
  // leaves Claude Code's updates to npm's configuration as it is.
  platform::Registry* update_registry_note = &platform::system_registry();
};

bool install_claude_code(WorkerReporter& r, const ClaudeCodeStepOptions& options = {});

// "Tencent Cloud (CN)" for attempt 1, "Tencent Cloud (CN) 第2次" after that.
std::string npm_attempt_label(const std::string& label, int attempt);

}  // namespace orvelle::app
