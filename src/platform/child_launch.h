// The platform half of starting a program: finding it, creating it in a process group
// (Linux) or job object (Windows) so that it can be ended with everything it started, and
// the pipes its output comes back through. Used by process.cpp and watched_process.cpp;
// defined in process_win.cpp and process_posix.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_path.h"
#include "platform/environment.h"
#include "platform/output_encoding.h"
#include "platform/run_as.h"

namespace orvelle::platform {

enum class PipeRead {
  data,       // bytes were appended
  timed_out,  // nothing arrived within the time given
  ended,      // every writer has closed the pipe
};

// The reading end of a child's output pipe. Reads wait no longer than asked.
class ChildOutputPipe {
 public:
  virtual ~ChildOutputPipe() = default;
  // Appends what has arrived to `bytes`, waiting at most `timeout` for the first byte.
  virtual PipeRead read(std::string& bytes, std::chrono::milliseconds timeout) = 0;
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // The exit code once the program has ended; never blocks.
  virtual std::optional<int> exit_code() = 0;
  // Waits at most `timeout`; true once the program has ended.
  virtual bool wait(std::chrono::milliseconds timeout) = 0;
  // Ends the program and every program it started that is still in its group or job.
  virtual void kill_tree() = 0;
};

enum class OutputRouting {
  separate,  // output and error each through a pipe of their own
  merged,    // both through one pipe, in the order written
};

struct LaunchRequest {
  std::vector<std::string> args;
  core::FilePath working_directory;             // empty: ours
  const EnvironmentMap* environment = nullptr;  // null: inherited
  OutputRouting routing = OutputRouting::separate;
  const std::optional<std::string>* command_line_tail = nullptr;  // null: args[1...] quoted
  RunAs run_as = RunAs::this_process;
};

struct LaunchedChild {
  std::unique_ptr<ChildProcess> process;
  std::unique_ptr<ChildOutputPipe> output;  // standard output, or both when merged
  std::unique_ptr<ChildOutputPipe> error;   // null when merged
};

// Where the program named by args[0] is (the rules are in process.h), as an absolute path.
// Throws ProcessStartError(not_found).
core::FilePath resolve_program(const std::string& name);

// Throws ProcessStartError (not_found or start_failed).
LaunchedChild launch_child(const LaunchRequest& request);

// A child's output bytes as UTF-8: from the ANSI code page on Windows, unchanged elsewhere.
std::string decode_child_output(std::string_view bytes);
// The same, or the bytes as they are when `encoding` says UTF-8 and they are valid UTF-8.
std::string decode_child_output(std::string_view bytes, OutputEncoding encoding);

}  // namespace orvelle::platform
