// Replacing a whole file so that it is never seen half-written: the new bytes go to a
// temporary file in the same directory, are flushed to the disk, and the temporary file is
// then renamed over the target in one step. Whatever fails, the old file stays exactly as it
// was and the temporary file is removed.
#pragma once

#include "core/file_path.h"
#include <stdexcept>
#include <string_view>

namespace orvelle::platform {

class FileReplaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The target's directory must exist. On Linux an existing target's permission bits are kept,
// and a target that is a symbolic link has the file it points to replaced.
// Throws FileReplaceError, whose text names the file and carries the system's reason.
void replace_file_atomically(const core::FilePath& target, std::string_view bytes);

}  // namespace orvelle::platform
