// Links to folders for tests of code that must not follow them: a symbolic link on Linux, a
// junction on Windows. Wine 8 can make neither (CreateSymbolicLinkW reports success and makes
// nothing; FSCTL_SET_REPARSE_POINT answers ERROR_NOT_SUPPORTED), so under Wine the link is a
// Unix symbolic link, made by /bin/ln, which Wine starts as a native program.
#pragma once

#include "core/file_path.h"

namespace orvelle::test_kit {

enum class FolderLink {
  none,  // this system cannot make one here
  link,  // opened as itself when asked, and removable without touching its target
  // Listed by Wine as a reparse point, but every open goes through to the target, so no
  // Windows call can remove the link itself without reaching what it points at.
  opened_through,
};

// Makes `link` (which must not exist yet) point at the folder `target`.
FolderLink make_folder_link(const core::FilePath& target, const core::FilePath& link);

}  // namespace orvelle::test_kit
