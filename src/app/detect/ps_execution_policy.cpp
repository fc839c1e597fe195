#include "app/detect/ps_execution_policy.h"

#include <optional>
#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/process.h"
#include "platform/system_folders.h"

namespace orvelle::app {
namespace {

std::string powershell_program() {
  return platform::system_program({"WindowsPowerShell", "v1.0", "powershell.exe"}).utf8();
}

platform::RunResult run_powershell(const std::string& command,
                                   std::optional<std::chrono::milliseconds> time_limit = std::nullopt) {
  platform::RunOptions options;
  options.run_as = platform::RunAs::signed_in_user;  // the CurrentUser scope is the user's own
  if (time_limit) options.time_limit = *time_limit;
  platform::RunResult result =
      platform::run_and_wait({powershell_program(), "-NoProfile", "-Command", command}, options);
  if (result.outcome == platform::RunOutcome::not_found || result.outcome == platform::RunOutcome::start_failed) {
    throw platform::ProcessStartError(result.outcome, result.error);
  }
  return result;
}

bool allows_local_scripts(const std::string& policy) {
  return policy == "remotesigned" || policy == "unrestricted" || policy == "bypass";
}

}  // namespace

bool powershell_starts(std::chrono::milliseconds time_limit) {
  try {
    const platform::RunResult result = run_powershell("exit 0", time_limit);
    return result.ok() && result.exit_code == 0;
  } catch (const platform::ProcessStartError&) {
    return false;
  }
}

void ensure_ps_execution_policy(WorkerReporter& r) {
  platform::RunResult current;
  try {
    current = run_powershell("Get-ExecutionPolicy -Scope CurrentUser");
  } catch (const platform::ProcessStartError&) {
    r.log(POWERSHELL_BLOCKED, LEVEL_WARN);
    return;
  }
  if (allows_local_scripts(core::ascii_lower(core::trim_unicode(current.stdout_text)))) return;

  r.log("Setting PowerShell execution policy to RemoteSigned (CurrentUser)...", LEVEL_INFO);
  const platform::RunResult set =
      run_powershell("Set-ExecutionPolicy -ExecutionPolicy RemoteSigned -Scope CurrentUser -Force");
  if (set.exit_code == 0) {
    r.log("PowerShell 执行策略已设为 RemoteSigned。", LEVEL_OK);
    return;
  }
  std::string detail = core::trim_unicode(set.stderr_text);
  if (detail.empty()) detail = core::trim_unicode(set.stdout_text);
  r.log("Could not set execution policy: " + detail, LEVEL_WARN);
}

}  // namespace orvelle::app
