#include "platform/file_move.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/path_text.h"

namespace orvelle::platform {

void move_file_replacing(const core::FilePath& from, const core::FilePath& to) {
  // rename(2) replaces the target atomically.
  if (std::rename(from.utf8().c_str(), to.utf8().c_str()) != 0) {
    const int error = errno;
    throw FileMoveError("cannot rename " + core::path_to_utf8(from) + " to " + core::path_to_utf8(to) + ": " +
                        std::strerror(error));
  }
}

}  // namespace orvelle::platform
