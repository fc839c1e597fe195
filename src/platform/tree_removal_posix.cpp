// remove_all (file_system.h). It runs as root over folders that a user can write, so after the
// first look at `path` it reaches everything through the descriptor of a folder opened without
// following a link, never by a path again: a folder that is swapped for a link after its parent
// was listed is unlinked as a link instead of being entered.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/tree_walk_hook.h"

namespace orvelle::platform {
namespace {

// A link in the folder's place fails with ELOOP (O_NOFOLLOW), anything else that is not a
// folder with ENOTDIR; neither is opened.
int open_folder_at(int parent, const char* name) {
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

bool is_not_a_folder(int error) { return error == ELOOP || error == ENOTDIR; }

// Read through a duplicate, which closedir closes, so that `folder` stays open for the caller.
std::vector<std::string> entry_names(int folder) {
  std::vector<std::string> names;
  const int listing = dup(folder);
  if (listing < 0) return names;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

void remove_folder_contents(int folder, const core::FilePath& shown) {
  for (const std::string& name : entry_names(folder)) {
    const core::FilePath entry = shown / core::FilePath(name);
    before_opening_tree_entry(entry);
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode)) {
      unlinkat(folder, name.c_str(), 0);
      continue;
    }
    const int inner = open_folder_at(folder, name.c_str());
    if (inner < 0) {
      if (is_not_a_folder(errno)) unlinkat(folder, name.c_str(), 0);
      continue;
    }
    remove_folder_contents(inner, entry);
    close(inner);
    // A link may have taken the emptied folder's name by now; it goes as a link.
    if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno == ENOTDIR) unlinkat(folder, name.c_str(), 0);
  }
}

}  // namespace

void remove_all(const core::FilePath& path) {
  const std::string text = path.utf8();
  struct stat info {};
  if (text.empty() || lstat(text.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    const int folder = open_folder_at(AT_FDCWD, text.c_str());
    if (folder < 0) {
      if (is_not_a_folder(errno)) unlink(text.c_str());
      return;
    }
    remove_folder_contents(folder, path);
    close(folder);
    if (rmdir(text.c_str()) == 0 || errno != ENOTDIR) return;
  }
  unlink(text.c_str());
}

}  // namespace orvelle::platform
