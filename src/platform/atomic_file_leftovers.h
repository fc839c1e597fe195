// The temporary files of replace_file_atomically (atomic_file.h), shared by both platforms'
// implementations: their names, and clearing away those a dead process left behind, which no
// one else would ever remove.
#pragma once

#include <string_view>

#include "core/file_path.h"

namespace orvelle::platform::atomic_file_detail {

// "{prefix}{target's name}.tmp-{pid}-{n}" beside the target, n counting up within the process.
core::FilePath temporary_path_beside(const core::FilePath& target, std::string_view prefix, unsigned long pid);

// Holds a temporary file as being written by this process, from before it is created until
// it is renamed or removed, so that no replacement on another thread takes it for a leftover.
class InFlightTemporary {
 public:
  explicit InFlightTemporary(core::FilePath path);
  ~InFlightTemporary();
  InFlightTemporary(const InFlightTemporary&) = delete;
  InFlightTemporary& operator=(const InFlightTemporary&) = delete;

 private:
  core::FilePath path_;
};

using ProcessRunning = bool (*)(unsigned long pid);

// Removes the target's temporary files whose writer is gone: those of processes that are not
// running, and this process's own that nothing here is writing any more. Failures to remove are
// ignored (the file stays for a later run).
void remove_leftover_temporaries(const core::FilePath& target, std::string_view prefix, unsigned long own_pid,
                                 ProcessRunning running);

}  // namespace orvelle::platform::atomic_file_detail
