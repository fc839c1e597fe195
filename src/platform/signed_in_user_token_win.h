// The token programs started for the signed-in user run with (see run_as.h). Windows only.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/scoped_handle_win.h"

namespace orvelle::platform {

// A primary token of the desktop shell's process; empty when programs should run with ours.
// Throws ProcessStartError(start_failed) when we run as the system account and no shell is
// there. Test builds: ORVELLE_TEST_SIGNED_IN_USER=self takes our own token through the same
// path, so that the way a program is started with a token is tested under Wine, which has no
// shell window.
KernelHandle signed_in_user_token();

// The process id of the desktop shell, 0 when there is none (the test override above included).
unsigned long shell_process_id();
// Whether this process runs as the system account.
bool runs_as_system_account();

// The token of process `pid` (the shell's), opened to be queried and copied; empty when it
// cannot be opened.
KernelHandle process_token(unsigned long pid);
// A token's TOKEN_USER record (its SID and attributes); empty when it cannot be read.
std::vector<unsigned char> token_user(HANDLE token);

}  // namespace orvelle::platform
