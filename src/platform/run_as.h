// Whose rights a started program gets. The installer runs as administrator, but what it does
// for the user (npm's global packages in their profile, asking their Claude Code for its
// version, their PowerShell policy, their Explorer) must run with the user's own rights: such
// programs read files and settings the user can change, and with our rights anything put there
// would run as administrator.
#pragma once

namespace orvelle::platform {

enum class RunAs {
  this_process,    // our own rights
  signed_in_user,  // Windows: the token of the desktop shell's process, the signed-in user
                   // without administrator rights. Without a shell (a console session with no
                   // desktop, Wine) the program runs with ours, unless we are the system
                   // account: then no user is there to run it as, and it is not started.
};

}  // namespace orvelle::platform
