// Running other programs: run and wait for the result, or start without waiting.
// (Starting a program and watching its output line by line is in watched_process.h.)
//
// Programs are started directly, never through a command interpreter. args[0] names the
// program by its absolute path: nothing is searched for on PATH, in the current directory or
// beside our own executable, where anyone who can write to one of those folders could have
// put a program of the same name for an elevated installer to run (platform/system_folders.h
// says where the system's own programs are). A path without an extension that names no file
// gets ".exe" on Windows; a .cmd or .bat script runs through System32's cmd. The other
// arguments reach the child exactly as given (core/command_line.h quoting on Windows).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/file_path.h"
#include "platform/environment.h"
#include "platform/output_encoding.h"
#include "platform/run_as.h"

namespace orvelle::platform {

enum class RunOutcome {
  ok,            // the program ran and ended by itself; see exit_code
  not_found,     // no program at the path given, or no absolute path given
  start_failed,  // it exists but could not be started (not executable, damaged, no access...)
  timed_out,     // still running when the time limit passed; it was killed with its children
};

// Thrown by the functions that start a program without waiting for it.
class ProcessStartError : public core::Error {
 public:
  ProcessStartError(RunOutcome outcome, const std::string& text) : core::Error(text), outcome_(outcome) {}
  // not_found or start_failed.
  RunOutcome outcome() const { return outcome_; }

 private:
  RunOutcome outcome_;
};

struct RunOptions {
  // Unset: wait however long it takes.
  std::optional<std::chrono::milliseconds> time_limit;
  // Empty: this process's current directory.
  core::FilePath working_directory;
  // Unset: the child inherits this process's environment.
  std::optional<EnvironmentMap> environment;
  // Set: the command-line text after the program's name, exactly as given, in place of
  // args[1...] (which must then be empty) — for a program that parses its command line by
  // rules of its own, as cmd does after /c. On Linux, where there is no command line, the
  // text is split into arguments by the rules of the Windows argument splitter, which is
  // what a program built for Windows would have seen.
  std::optional<std::string> command_line_tail;
  // How stdout_text and stderr_text are decoded.
  OutputEncoding output_encoding = OutputEncoding::ansi_code_page;
  RunAs run_as = RunAs::this_process;
};

struct RunResult {
  RunOutcome outcome = RunOutcome::start_failed;
  // The program's exit code when outcome is ok (on Linux 128 + the signal number for a
  // program ended by a signal).
  int exit_code = -1;
  // Captured separately, as UTF-8 (decoded as RunOptions::output_encoding says: by default
  // from the ANSI code page on Windows, on Linux the bytes as they came).
  std::string stdout_text;
  std::string stderr_text;
  // Why the program could not be run, or what timed out; empty when outcome is ok.
  std::string error;

  bool ok() const { return outcome == RunOutcome::ok; }
};

// Starts the program with no console window, no standard input, its output and error
// captured, and waits for it to end. Once the program itself has ended, output still
// arriving from programs it left behind is collected only while it keeps flowing (see
// OUTPUT_GRACE_AFTER_EXIT); such leftovers are not killed. Never throws for a program that
// cannot be run: that is reported in the result.
RunResult run_and_wait(const std::vector<std::string>& args, const RunOptions& options = {});

// How long run_and_wait keeps reading after the program ended when no more output comes.
inline constexpr std::chrono::milliseconds OUTPUT_GRACE_AFTER_EXIT{300};

struct DetachedOptions {
  // Empty: this process's current directory.
  core::FilePath working_directory;
  // false: the child gets no standard streams, no console window and leaves our process
  // group where the platform has one. true: it writes to our own standard output and
  // error and stays in our process tree — a helper that outlives us while holding our
  // output open, as some tools leave behind.
  bool share_standard_streams = false;
  RunAs run_as = RunAs::this_process;
};

// Starts the program and returns at once, keeping nothing of it. Throws ProcessStartError.
void start_detached(const std::vector<std::string>& args, const DetachedOptions& options = {});

}  // namespace orvelle::platform
