#include "app/detect/ps_execution_policy.h"

#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/process.h"

namespace orvelle::app {
namespace {

platform::RunResult run_powershell(const std::string& command) {
  platform::RunResult result = platform::run_and_wait({"powershell", "-NoProfile", "-Command", command});
  if (result.outcome == platform::RunOutcome::not_found || result.outcome == platform::RunOutcome::start_failed) {
    throw platform::ProcessStartError(result.outcome, result.error);
  }
  return result;
}

bool allows_local_scripts(const std::string& policy) {
  return policy == "remotesigned" || policy == "unrestricted" || policy == "bypass";
}

}  // namespace

void ensure_ps_execution_policy(WorkerReporter& r) {
  const platform::RunResult current = run_powershell("Get-ExecutionPolicy -Scope CurrentUser");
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
