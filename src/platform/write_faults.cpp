#include "platform/write_faults.h"

#include <atomic>
#include <cstdlib>

namespace orvelle::platform {

#ifdef ORVELLE_TESTING_HOOKS

namespace {

std::atomic<AtomicWriteFault>& next_fault() {
  static std::atomic<AtomicWriteFault> value{AtomicWriteFault::none};
  return value;
}

}  // namespace

WriteFaults::WriteFaults() : fault_(next_fault().exchange(AtomicWriteFault::none)) {}

bool WriteFaults::fails(WriteStep step) const {
  switch (step) {
    case WriteStep::create: return fault_ == AtomicWriteFault::fail_create;
    case WriteStep::write: return fault_ == AtomicWriteFault::fail_write;
    case WriteStep::flush: return fault_ == AtomicWriteFault::fail_flush;
    case WriteStep::rename: return fault_ == AtomicWriteFault::fail_rename;
  }
  return false;
}

bool WriteFaults::crashes_after(WriteStep step) const {
  switch (step) {
    case WriteStep::create: return fault_ == AtomicWriteFault::crash_after_create;
    case WriteStep::write: return fault_ == AtomicWriteFault::crash_after_write;
    case WriteStep::flush: return fault_ == AtomicWriteFault::crash_after_flush;
    case WriteStep::rename: return false;
  }
  return false;
}

bool WriteFaults::crashes_mid_write() const { return fault_ == AtomicWriteFault::crash_mid_write; }

void WriteFaults::crash() { throw AtomicWriteCrashForTesting(); }

#else

WriteFaults::WriteFaults() = default;
bool WriteFaults::fails(WriteStep) const { return false; }
bool WriteFaults::crashes_after(WriteStep) const { return false; }
bool WriteFaults::crashes_mid_write() const { return false; }
void WriteFaults::crash() { std::abort(); }

#endif

}  // namespace orvelle::platform

#ifdef ORVELLE_TESTING_HOOKS
namespace orvelle::platform {
void set_atomic_write_fault_for_testing(AtomicWriteFault fault) { next_fault().store(fault); }
}  // namespace orvelle::platform
#endif
