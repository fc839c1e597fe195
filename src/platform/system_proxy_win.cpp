#include "platform/system_proxy.h"

#include <windows.h>

#include <winhttp.h>

#include "core/utf.h"
#include "platform/winhttp_handle_win.h"

namespace orvelle::platform {
namespace {

std::string taken(LPWSTR text) {
  if (!text) return {};
  std::string utf8 = core::wide_to_utf8(text);
  GlobalFree(text);
  return utf8;
}

// A proxy script is fetched and run in a session of its own, which goes out directly.
std::optional<ProxySetting> from_script(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& user, const std::wstring& url) {
  InternetHandle session(
      WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (user.lpszAutoConfigUrl) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO found{};
  const bool ok = WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &found) != FALSE;
  session.reset();
  if (!ok) return std::nullopt;
  ProxySetting setting{taken(found.lpszProxy), taken(found.lpszProxyBypass)};
  if (found.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY) setting = ProxySetting{};
  return setting;
}

}  // namespace

// Anything that cannot be worked out means no setting, as a browser would go direct.
std::optional<ProxySetting> user_proxy_for(const std::string& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return std::nullopt;
  std::optional<ProxySetting> setting;
  if (user.fAutoDetect || user.lpszAutoConfigUrl) setting = from_script(user, core::utf8_to_wide(url));
  if (!setting && user.lpszProxy)
    setting = ProxySetting{core::wide_to_utf8(user.lpszProxy),
                           user.lpszProxyBypass ? core::wide_to_utf8(user.lpszProxyBypass) : ""};
  taken(user.lpszAutoConfigUrl);
  taken(user.lpszProxy);
  taken(user.lpszProxyBypass);
  return setting;
}

}  // namespace orvelle::platform
