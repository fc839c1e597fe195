// The file system questions and changes the program needs: what is at a path, folders made
// and listed, files and folders removed.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_path.h"

namespace orvelle::platform {

class FileSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FileStatus {
  enum class Kind { not_found, regular, directory, other, unknown };
  Kind kind = Kind::not_found;
  std::string problem;  // the system's reason when the kind is unknown
};

// What is at `path`, following links. Never throws.
FileStatus file_status(const core::FilePath& path);

bool exists(const core::FilePath& path);
bool is_regular_file(const core::FilePath& path);
bool is_directory(const core::FilePath& path);

// Makes the folder and every missing folder above it. Throws FileSystemError
// ("cannot create the directory {path}: {reason}") when that fails or a file is in the way.
void create_directories(const core::FilePath& path);

// Removes a file or an empty folder; false when nothing was removed. Never throws.
bool remove(const core::FilePath& path);

// Removes a file, or a folder with everything in it, as far as it can (read-only files
// included; links inside are removed, not followed). Never throws.
void remove_all(const core::FilePath& path);

// The full paths of what a folder holds, without "." and ".."; empty when it cannot be read.
std::vector<core::FilePath> directory_entries(const core::FilePath& directory);

}  // namespace orvelle::platform
