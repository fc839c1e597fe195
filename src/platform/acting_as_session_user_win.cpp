#include "platform/acting_as_session_user.h"

#include <windows.h>

#include "platform/file_system.h"
#include "platform/scoped_handle_win.h"
#include "platform/session_user.h"
#include "platform/signed_in_user_token_win.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

[[noreturn]] void fail(const char* what) {
  throw FileSystemError(std::string("cannot write with the signed-in user's rights: ") + what + ": " +
                        win32_error_text(GetLastError()));
}

}  // namespace

ActingAsSessionUser::ActingAsSessionUser() {
  if (session_user_sid().empty()) return;
  const unsigned long pid = shell_process_id();
  if (pid == 0) {
    SetLastError(ERROR_NO_SUCH_LOGON_SESSION);
    fail("no desktop shell");
  }
  const KernelHandle shell_token = process_token(pid);
  if (!shell_token) fail("the shell's token cannot be opened");
  HANDLE impersonation = nullptr;
  if (!DuplicateTokenEx(shell_token.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                        TokenImpersonation, &impersonation)) {
    fail("the shell's token cannot be copied");
  }
  const KernelHandle token(impersonation);
  if (!SetThreadToken(nullptr, token.get())) fail("the thread cannot take the token");
  active_ = true;
}

ActingAsSessionUser::~ActingAsSessionUser() {
  if (active_) RevertToSelf();
}

}  // namespace orvelle::platform
