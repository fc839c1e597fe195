// The faults a test sets for the next whole-file write: a replacement (atomic_file.h) on
// either platform, or a download's file. Without test hooks every question answers "no fault".
#pragma once

#include "platform/atomic_file.h"

namespace orvelle::platform {

enum class WriteStep { create, write, flush, rename };

// Taken once at the start of a write.
class WriteFaults {
 public:
  WriteFaults();
  // Whether `step` is to fail as the system would.
  bool fails(WriteStep step) const;
  // Whether the process is to stop once `step` is done (the caller closes its handle, as the
  // system would for a dead process, and calls crash()).
  bool crashes_after(WriteStep step) const;
  // Whether the process is to stop in the middle of writing, after the first half.
  bool crashes_mid_write() const;
  [[noreturn]] static void crash();

 private:
#ifdef ORVELLE_TESTING_HOOKS
  AtomicWriteFault fault_;
#endif
};

}  // namespace orvelle::platform
