// The owner of a WinHTTP session, connection or request handle (scoped_handle_win.h).
// Windows only. A request must be closed before its connection and a connection before its
// session: holders declare the session first and the request last, as members are destroyed
// in reverse.
#pragma once

#include <windows.h>

#include <winhttp.h>

#include "platform/scoped_handle_win.h"

namespace orvelle::platform {

struct InternetHandleCloser {
  using Handle = HINTERNET;
  static Handle none() noexcept { return nullptr; }
  static bool is_none(Handle handle) noexcept { return handle == nullptr; }
  static void close(Handle handle) noexcept { WinHttpCloseHandle(handle); }
};
using InternetHandle = ScopedHandle<InternetHandleCloser>;

}  // namespace orvelle::platform
