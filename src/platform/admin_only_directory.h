// Folders that only administrators can change, for files that an elevated process writes now
// and runs elevated later: in a folder an ordinary user can write to, such a file could be
// swapped in between and the swapped one would run with the administrator's rights.
#pragma once

#include "core/file_path.h"

namespace orvelle::platform {

// The machine's shared data folder: Windows' ProgramData as the known-folder API reports it
// (the variable of that name belongs to the user, who may point it anywhere); elsewhere the
// temporary folder. Throws FileSystemError when the system cannot say.
core::FilePath machine_data_directory();

// Makes `path`, whose parent must exist, a folder that only BUILTIN\Administrators and SYSTEM
// may change: owned by Administrators, both with full control, inherited by what is made
// inside, and no one else given anything, not even by inheritance from above. A folder already
// there is trusted only when it is a real folder (a link or junction is not followed) owned by
// Administrators or SYSTEM, whose owner alone could have let others in; its access list is
// then set to that one again. Elsewhere: mode 0700 and owned by the effective user. Throws
// FileSystemError when the folder cannot be made, is not trusted, or cannot be changed.
void make_admin_only_directory(const core::FilePath& path);

}  // namespace orvelle::platform
