#include "platform/session_user.h"

#include <windows.h>
// after windows.h
#include <sddl.h>
#include <userenv.h>

#include <vector>

#include "core/utf.h"
#include "platform/environment.h"
#include "platform/scoped_handle_win.h"
#include "platform/signed_in_user_token_win.h"

namespace orvelle::platform {
namespace {

PSID sid_of(std::vector<unsigned char>& user) {
  return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

std::string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string result = core::wide_to_utf8(text);
  LocalFree(text);
  return result;
}

// The environment a program the token's user starts gets, as the system builds it from their
// profile and the machine's variables.
std::optional<EnvironmentMap> environment_of(HANDLE token) {
  void* block = nullptr;
  if (!CreateEnvironmentBlock(&block, token, FALSE) || !block) return std::nullopt;
  EnvironmentMap environment;
  for (const wchar_t* entry = static_cast<const wchar_t*>(block); *entry; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    const size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries begin with "="
    if (equals == std::wstring_view::npos || text.front() == L'=') continue;
    environment[core::wide_to_utf8(text.substr(0, equals))] = core::wide_to_utf8(text.substr(equals + 1));
  }
  DestroyEnvironmentBlock(block);
  return environment;
}

}  // namespace

std::optional<SessionUser> find_session_user() {
#ifdef ORVELLE_TESTING_HOOKS
  // A deployment tool's run as the system account with nobody signed in.
  if (get_env("ORVELLE_TEST_SIGNED_IN_USER") == "nobody") return std::nullopt;
#endif
  const unsigned long pid = shell_process_id();
  if (pid == 0) {
    if (runs_as_system_account()) return std::nullopt;
    return SessionUser{};
  }
  const KernelHandle shell_token = process_token(pid);
  const KernelHandle own_token = process_token(GetCurrentProcessId());
  if (!shell_token || !own_token) return SessionUser{};

  std::vector<unsigned char> theirs = token_user(shell_token.get());
  std::vector<unsigned char> ours = token_user(own_token.get());
  if (!sid_of(theirs) || !sid_of(ours) || EqualSid(sid_of(theirs), sid_of(ours))) return SessionUser{};
  std::optional<EnvironmentMap> environment = environment_of(shell_token.get());
  const std::string sid = sid_text(sid_of(theirs));
  // Without their environment their folders are unknown; our own account's are the wrong
  // ones, so there is nobody to do the per-user part for.
  if (!environment || sid.empty()) return std::nullopt;
  return SessionUser{sid, std::move(*environment)};
}

}  // namespace orvelle::platform
