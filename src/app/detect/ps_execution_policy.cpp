#include "app/detect/ps_execution_policy.h"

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

platform::RunResult run_powershell(const std::string& command) {
  platform::RunOptions options;
  options.run_as = platform::RunAs::signed_in_user;  // the CurrentUser scope is the user's own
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
