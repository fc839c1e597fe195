#include "kit/folder_link.h"

#include <unistd.h>

namespace orvelle::test_kit {

FolderLink make_folder_link(const core::FilePath& target, const core::FilePath& link) {
  return symlink(target.utf8().c_str(), link.utf8().c_str()) == 0 ? FolderLink::link : FolderLink::none;
}

void remove_opened_through_link(const core::FilePath&) {}

}  // namespace orvelle::test_kit
