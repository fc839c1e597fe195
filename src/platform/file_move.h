// Renaming a finished file over its final name in one step, so that a reader sees either the
// old file or the whole new one, never a gap and never a partial file.
#pragma once

#include "core/error.h"
#include "core/file_path.h"

namespace orvelle::platform {

class FileMoveError : public core::Error {
 public:
  using core::Error::Error;
};

// Renames `from` to `to` in the same volume, replacing an existing `to`. Throws FileMoveError,
// whose text names both files and carries the system's reason (for instance a `to` that another
// program holds open on Windows).
void move_file_replacing(const core::FilePath& from, const core::FilePath& to);

}  // namespace orvelle::platform
