#include "app/npm/claude_code_step.h"

#include <exception>
#include <optional>

#include "app/detect/checks.h"
#include "app/detect/ps_execution_policy.h"
#include "app/npm/claude_platform_package.h"
#include "app/npm/claude_program.h"
#include "app/npm/node_cpu.h"
#include "app/npm/npm_activity.h"
#include "app/npm/npm_child.h"
#include "app/npm/npm_leftovers.h"
#include "app/npm/npm_output_drain.h"
#include "app/npm/npm_registry_probe.h"
#include "app/npm/update_registry.h"
#include "core/file_path.h"
#include "platform/environment.h"
#include "platform/watched_process.h"

namespace orvelle::app {
namespace {

std::vector<NpmRegistry> reachable_registries(WorkerReporter& r, const ClaudeCodeStepOptions& options) {
  std::vector<NpmRegistry> reachable;
  for (const NpmRegistry& registry : options.registries) {
    r.log("正在检查源: " + registry.label + "...", LEVEL_INFO);
    if (check_npm_registry(registry.url, CLAUDE_NPM_PACKAGE, options.limits.probe_timeout)) {
      reachable.push_back(registry);
      r.log("源可用: " + registry.label, LEVEL_OK);
    } else {
      r.log("源不可用: " + registry.label + "，跳过。", LEVEL_WARN);
    }
  }
  return reachable;
}

enum class AttemptEnd { installed, next_attempt, next_registry };

struct AttemptOutcome {
  AttemptEnd end;
  // The attempt was ended by us, so npm had no chance to tidy up after itself.
  bool killed = false;
};

AttemptOutcome run_attempt(WorkerReporter& r, const std::string& npm, const NpmRegistry& registry, int attempt,
                           const ClaudeCodeStepLimits& limits) {
  r.log(std::string("运行中: npm install -g ") + CLAUDE_NPM_PACKAGE +
            "  [registry: " + npm_attempt_label(registry.label, attempt) + "]",
        LEVEL_INFO);
  try {
    platform::WatchOptions watch;
    watch.environment = npm_child_environment(registry.url);
    watch.working_directory = npm_working_directory();
    watch.run_as = platform::RunAs::signed_in_user;
    watch.output_encoding = platform::OutputEncoding::utf8;  // Node.js writes UTF-8 whatever the code page
    // Taken before npm starts, so that whatever it writes from its first moment counts.
    FolderActivity activity(npm_activity_folders());
    platform::WatchedProcess npm_child(npm_install_args(npm, CLAUDE_NPM_PACKAGE, registry.url, installed_node_cpu()),
                                       watch);
    if (drain_npm_output(npm_child, registry.label, r, limits, [&activity] { return activity.changed(); })) {
      if (attempt < NPM_MAX_RETRIES) {
        r.log("  重试 (" + std::to_string(attempt) + "/" + std::to_string(NPM_MAX_RETRIES) + ") [" + registry.label +
                  "]…",
              LEVEL_WARN);
        return {AttemptEnd::next_attempt, true};
      }
      r.log("  [" + registry.label + "] 重试 " + std::to_string(NPM_MAX_RETRIES) + " 次均超时，切换下一个源。",
            LEVEL_WARN);
      return {AttemptEnd::next_registry, true};
    }
    const int code = npm_child.exit_code().value_or(-1);
    if (code == 0) return {AttemptEnd::installed, false};
    // A failing npm has usually said why (a missing version, no write access): another try
    // on the same registry would fail the same way.
    r.log("npm 安装失败 [" + registry.label + "] (退出码 " + std::to_string(code) + ")，尝试下一个源…", LEVEL_WARN);
  } catch (const std::exception& e) {
    r.log("npm 安装错误 [" + registry.label + "]: " + e.what(), LEVEL_WARN);
  }
  return {AttemptEnd::next_registry, false};
}

// The index in `reachable` of the registry npm installed from, or nothing when all failed.
std::optional<size_t> install_from_any(WorkerReporter& r, const std::string& npm,
                                       const std::vector<NpmRegistry>& reachable, const ClaudeCodeStepLimits& limits) {
  bool after_kill = false;
  for (size_t i = 0; i < reachable.size(); ++i) {
    for (int attempt = 1; attempt <= NPM_MAX_RETRIES; ++attempt) {
      if (after_kill) clear_npm_install_leftovers(r);
      const AttemptOutcome outcome = run_attempt(r, npm, reachable[i], attempt, limits);
      if (outcome.end == AttemptEnd::installed) return i;
      after_kill = outcome.killed;
      if (outcome.end == AttemptEnd::next_registry) break;
    }
  }
  return std::nullopt;
}

// npm's exit code 0 is not the end: the program it installed must answer `--version`, and a
// placeholder left in its place is mended.
std::optional<std::string> runnable_after_npm(WorkerReporter& r, const std::string& npm,
                                              const std::vector<NpmRegistry>& reachable, size_t used,
                                              const ClaudeCodeStepOptions& options) {
  const std::vector<core::FilePath> dirs = claude_package_dirs(options.program_limits.version_run);
  if (auto version = runnable_claude_version_in(dirs, options.program_limits.version_run)) return version;
  if (dirs.empty()) {
    r.log("npm 报告安装成功，但在 npm 的全局目录中找不到 Claude Code。", LEVEL_ERROR);
    return std::nullopt;
  }
  if (auto version = mend_claude_program(r, npm, dirs.front(), platform_package_registries(reachable, used),
                                         options.limits, options.program_limits)) {
    return version;
  }
  r.log("Claude Code 程序无法运行：安装脚本未能放好程序，平台包 " + claude_platform_package(installed_node_cpu()) +
            " 也无法从任何源获取。请检查网络后点击修复。",
        LEVEL_ERROR);
  return std::nullopt;
}

}  // namespace

std::vector<NpmRegistry> default_npm_registries() {
#ifdef ORVELLE_TESTING_HOOKS
  // One registry on loopback instead of the public ones, for runs that must not leave the PC.
  if (auto url = platform::find_env("ORVELLE_TEST_NPM_REGISTRY"); url && !url->empty()) return {{*url, "test"}};
#endif
  return {
      {"https://mirrors.cloud.tencent.com/npm/", "Tencent Cloud (CN)"},
      {"https://registry.npmjs.org", "official registry"},
      {"https://repo.huaweicloud.com/repository/npm/", "Huawei Cloud (CN)"},
  };
}

std::string npm_attempt_label(const std::string& label, int attempt) {
  if (attempt == 1) return label;
  return label + " 第" + std::to_string(attempt) + "次";
}

bool install_claude_code(WorkerReporter& r, const ClaudeCodeStepOptions& options) {
  r.step_status(STEP_CLAUDE, STATUS_RUNNING);
  ensure_ps_execution_policy(r);

  if (const CheckResult check = check_claude_code(); check.installed) {
    r.log("Claude Code 已安装: " + check.detail, LEVEL_OK);
    r.step_status(STEP_CLAUDE, STATUS_OK);
    r.detail(STEP_CLAUDE, check.detail);
    return true;
  }

  const std::optional<std::string> npm = get_npm_path();
  if (!npm) {
    r.log("未找到 npm，请先安装 Node.js。", LEVEL_ERROR);
    r.step_status(STEP_CLAUDE, STATUS_ERROR);
    r.detail(STEP_CLAUDE, "未找到 npm");
    return false;
  }

  const std::vector<NpmRegistry> reachable = reachable_registries(r, options);
  if (reachable.empty()) {
    r.log("所有 npm 源均不可达，请检查网络。", LEVEL_ERROR);
    r.step_status(STEP_CLAUDE, STATUS_ERROR);
    r.detail(STEP_CLAUDE, "网络错误");
    return false;
  }

  const std::optional<size_t> used = install_from_any(r, *npm, reachable, options.limits);
  if (!used) {
    r.log("npm 安装失败，所有源均不可用。", LEVEL_ERROR);
    r.step_status(STEP_CLAUDE, STATUS_ERROR);
    r.detail(STEP_CLAUDE, NPM_FAILED_DETAIL);
    return false;
  }

  const std::optional<std::string> version = runnable_after_npm(r, *npm, reachable, *used, options);
  if (!version) {
    r.step_status(STEP_CLAUDE, STATUS_ERROR);
    r.detail(STEP_CLAUDE, CHECK_CANNOT_RUN);
    return false;
  }
  if (options.update_registry_note) keep_registry_for_updates(r, reachable[*used].url, *options.update_registry_note);
  r.log("Claude Code 安装完成: " + *version, LEVEL_OK);
  r.detail(STEP_CLAUDE, *version);
  r.step_status(STEP_CLAUDE, STATUS_OK);
  return true;
}

}  // namespace orvelle::app
