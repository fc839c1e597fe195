// The file system questions and changes the program needs: what is at a path, folders made
// and listed, files and folders removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_path.h"
#include "core/result.h"

namespace orvelle::platform {

class FileSystemError : public core::Error {
 public:
  using core::Error::Error;
};

enum class FileKind { regular, directory, other };

// What is at `path`, following links: its kind; an absent failure when nothing is there; a
// failure with the system's reason when it cannot be examined. Never throws.
core::Result<FileKind> file_status(const core::FilePath& path);

// Whether something is there; a path that cannot be examined counts as taken.
inline bool exists(const core::FilePath& path) {
  const auto status = file_status(path);
  return status || !status.error().is_absent();
}
inline bool is_regular_file(const core::FilePath& path) {
  const auto status = file_status(path);
  return status && *status == FileKind::regular;
}
inline bool is_directory(const core::FilePath& path) {
  const auto status = file_status(path);
  return status && *status == FileKind::directory;
}

// Makes the folder and every missing folder above it. Throws FileSystemError
// ("cannot create the directory {path}: {reason}") when that fails or a file is in the way.
void create_directories(const core::FilePath& path);

// Removes a file or an empty folder; false when nothing was removed. Never throws.
bool remove(const core::FilePath& path);

// Removes a file, or a folder with everything in it, as far as it can (read-only files
// included). A link, junction or other reparse point, whether it is `path` itself or anywhere
// inside, is removed as a link and never entered, even when it takes the place of a folder while
// the removal runs: an elevated removal over a folder the user can write must not reach what such
// a link points at. Never throws.
void remove_all(const core::FilePath& path);

#ifdef ORVELLE_TESTING_HOOKS
// Called by remove_all with each entry's full path after its folder was listed and before the
// entry is opened, so that a test can swap a folder for a link in that moment. An empty
// function removes the hook.
void set_tree_walk_hook_for_testing(std::function<void(const core::FilePath&)> hook);
#endif

// The full paths of what a folder holds, without "." and ".."; empty when it cannot be read.
std::vector<core::FilePath> directory_entries(const core::FilePath& directory);

// What a folder tree holds: how many entries (files and folders, the folder itself not
// counted) and the bytes of its files. Links are counted, not followed.
struct TreeSize {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  bool operator==(const TreeSize&) const = default;
};

// Stops counting after `max_entries`, so that a look at a huge tree stays cheap; a folder
// that is missing or cannot be read counts as empty. A file still being written is counted
// with the size it has now. Never throws.
TreeSize tree_size(const core::FilePath& folder, std::uint64_t max_entries);

}  // namespace orvelle::platform
