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

KernelHandle process_token(unsigned long pid) {
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE raw = nullptr;
  if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw)) return KernelHandle();
  return KernelHandle(raw);
}

std::vector<unsigned char> token_user(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

bool runs_as_system_account() {
  const KernelHandle token = process_token(GetCurrentProcessId());
  const std::vector<unsigned char> user = token ? token_user(token.get()) : std::vector<unsigned char>();
  return !user.empty() &&
         IsWellKnownSid(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, WinLocalSystemSid) != FALSE;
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
  const KernelHandle shell_token = process_token(pid);
  if (!shell_token) fail("cannot open the desktop shell's token");
  HANDLE primary = nullptr;
  constexpr DWORD ACCESS =
      TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
  if (!DuplicateTokenEx(shell_token.get(), ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    fail("cannot copy the shell's token");
  }
  return KernelHandle(primary);
}

}  // namespace orvelle::platform
