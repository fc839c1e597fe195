#include "platform/process.h"

#include <algorithm>

#include "platform/child_launch.h"

namespace orvelle::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long one wait on a pipe may last while the other pipe or the clock needs a look.
constexpr std::chrono::milliseconds SLICE{10};
// How long a killed program gets to disappear before we stop waiting for it.
constexpr std::chrono::milliseconds KILL_WAIT{5000};

struct Stream {
  ChildOutputPipe* pipe;
  std::string bytes;
  bool ended = false;

  // True when something arrived.
  bool pump(std::chrono::milliseconds timeout) {
    if (ended) return false;
    const PipeRead r = pipe->read(bytes, timeout);
    if (r == PipeRead::ended) ended = true;
    return r == PipeRead::data;
  }
};

}  // namespace

RunResult run_and_wait(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  LaunchedChild child;
  try {
    LaunchRequest request;
    request.args = args;
    request.working_directory = options.working_directory;
    request.environment = options.environment ? &*options.environment : nullptr;
    request.routing = OutputRouting::separate;
    request.run_as = options.run_as;
    if (options.command_line_tail) {
      if (args.size() > 1) throw ProcessStartError(RunOutcome::start_failed, "arguments given twice");
      request.command_line_tail = &options.command_line_tail;
    }
    child = launch_child(request);
  } catch (const ProcessStartError& e) {
    result.outcome = e.outcome();
    result.error = e.what();
    return result;
  }

  const auto start = Clock::now();
  const std::optional<Clock::time_point> deadline =
      options.time_limit ? std::optional(start + *options.time_limit) : std::nullopt;
  Stream out{child.output.get(), {}};
  Stream err{child.error.get(), {}};
  std::optional<Clock::time_point> last_output_after_exit;
  bool timed_out = false;
  bool alternate = false;

  // Both pipes are read in turn, so a child that fills one while we wait on the other
  // cannot stall.
  while (!(out.ended && err.ended)) {
    // Both are pumped every round, whatever the first gave.
    const bool got_output = out.pump(0ms);
    const bool got_error = err.pump(0ms);
    bool got = got_output || got_error;
    if (!got) {
      Stream& waited = (alternate = !alternate) ? (out.ended ? err : out) : (err.ended ? out : err);
      got = waited.pump(SLICE);
    }
    const auto now = Clock::now();
    if (deadline && now >= *deadline) {
      timed_out = true;
      break;
    }
    if (child.process->exit_code()) {
      // A program it left behind may hold the pipes open for ever; read only while
      // output keeps flowing.
      if (got || !last_output_after_exit) last_output_after_exit = now;
      if (now - *last_output_after_exit >= OUTPUT_GRACE_AFTER_EXIT) break;
    }
  }

  if (!timed_out) {
    if (deadline) {
      const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()), 0ms);
      timed_out = !child.process->wait(left);
    } else {
      while (!child.process->wait(std::chrono::hours(1))) {
      }
    }
  }

  result.stdout_text = decode_child_output(out.bytes, options.output_encoding);
  result.stderr_text = decode_child_output(err.bytes, options.output_encoding);
  if (timed_out) {
    child.process->kill_tree();
    child.process->wait(KILL_WAIT);
    result.outcome = RunOutcome::timed_out;
    result.error = "time limit of " + std::to_string(options.time_limit->count()) + " ms passed: " + args[0];
    return result;
  }
  result.outcome = RunOutcome::ok;
  result.exit_code = *child.process->exit_code();
  return result;
}

}  // namespace orvelle::platform
