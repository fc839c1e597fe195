#include "platform/local_time.h"

#include <windows.h>

namespace orvelle::platform {

LocalTime local_time_now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace orvelle::platform
