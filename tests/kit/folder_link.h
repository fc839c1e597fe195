// Links to folders for tests of code that must not follow them: a symbolic link on Linux, a
// junction on Windows. Wine 8 can make neither (CreateSymbolicLinkW reports success and makes
// nothing; FSCTL_SET_REPARSE_POINT answers ERROR_NOT_SUPPORTED), so under Wine the link is a
// Unix symbolic link, made by /bin/ln, which Wine starts as a native program.
#pragma once

#include <vector>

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

// Takes away a link Wine opens through, if `link` still is one, so that the test's temporary
// folder can be removed: removing it by a Windows call would go on into the target for ever.
void remove_opened_through_link(const core::FilePath& link);

// Removes the opened-through links a test made when the test ends, however it ends.
class OpenedThroughLinks {
 public:
  OpenedThroughLinks() = default;
  ~OpenedThroughLinks() {
    for (const core::FilePath& link : links_) remove_opened_through_link(link);
  }
  OpenedThroughLinks(const OpenedThroughLinks&) = delete;
  OpenedThroughLinks& operator=(const OpenedThroughLinks&) = delete;

  FolderLink make(const core::FilePath& target, const core::FilePath& link) {
    const FolderLink made = make_folder_link(target, link);
    if (made == FolderLink::opened_through) links_.push_back(link);
    return made;
  }

 private:
  std::vector<core::FilePath> links_;
};

}  // namespace orvelle::test_kit
