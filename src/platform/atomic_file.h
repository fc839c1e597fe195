// Replacing a whole file so that it is never seen half-written: the new bytes go to a
// temporary file in the same directory, are flushed to the disk, and the temporary file is
// then renamed over the target in one step. Whatever fails, the old file stays exactly as it
// was and the temporary file is removed.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/file_path.h"

namespace orvelle::platform {

class FileReplaceError : public core::Error {
 public:
  using core::Error::Error;
};

// The target's directory must exist. On Linux an existing target's permission bits are kept,
// and a target that is a symbolic link has the file it points to replaced.
// Throws FileReplaceError, whose text names the file and carries the system's reason.
//
// A temporary file that an earlier replacement of the same target left behind, because its
// process died before the rename, is removed by the next replacement; one that a running
// replacement still writes is left alone.
void replace_file_atomically(const core::FilePath& target, std::string_view bytes);

#ifdef ORVELLE_TESTING_HOOKS
// A fault for the next whole-file write (only that one) to meet: a replacement, or the file of a
// download (app/download/downloader.h). A failing step fails as the system would, with the writer's
// usual error and clean-up. A crash stops the write right there, as a killed process would:
// AtomicWriteCrashForTesting is thrown, the temporary file stays as it is, and nothing is
// cleaned up.
enum class AtomicWriteFault {
  none,
  fail_create,
  fail_write,
  fail_flush,
  fail_rename,
  crash_after_create,  // an empty temporary file
  crash_mid_write,     // the first half of the bytes written
  crash_after_write,   // every byte written, not flushed
  crash_after_flush,   // every byte on the disk, not renamed
};
void set_atomic_write_fault_for_testing(AtomicWriteFault fault);

class AtomicWriteCrashForTesting : public std::exception {
 public:
  const char* what() const noexcept override { return "simulated crash during a file replacement"; }
};
#endif

}  // namespace orvelle::platform
