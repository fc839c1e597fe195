#include "platform/signed_in_user_token_win.h"

#include <windows.h>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

[[noreturn]] void fail(const char* what) {
  throw ProcessStartError(RunOutcome::start_failed, std::string(what) + ": " + win32_error_text(GetLastError()));
}

}  // namespace

bool runs_as_system_account() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  KernelHandle token(raw);
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != FALSE;
}

unsigned long shell_process_id() {
#ifdef ORVELLE_TESTING_HOOKS
  if (get_env("ORVELLE_TEST_SIGNED_IN_USER") == "self") return GetCurrentProcessId();
#endif
  const HWND shell = GetShellWindow();
  DWORD pid = 0;
  if (shell) GetWindowThreadProcessId(shell, &pid);
  return pid;
}

KernelHandle signed_in_user_token() {
  const DWORD pid = shell_process_id();
  if (pid == 0) {
    if (runs_as_system_account()) {
      throw ProcessStartError(RunOutcome::start_failed, "no user is signed in to this desktop to run it as");
    }
    return KernelHandle();
  }
  KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) fail("cannot open the desktop shell's process");
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw)) fail("cannot open the shell's token");
  KernelHandle shell_token(raw);
  HANDLE primary = nullptr;
  constexpr DWORD ACCESS =
      TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
  if (!DuplicateTokenEx(shell_token.get(), ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    fail("cannot copy the shell's token");
  }
  return KernelHandle(primary);
}

}  // namespace orvelle::platform
