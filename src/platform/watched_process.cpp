#include "platform/watched_process.h"

#include <algorithm>

#include "platform/child_launch.h"
#include "platform/process.h"

namespace orvelle::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest single wait on the pipe, so that stop() is noticed quickly.
constexpr std::chrono::milliseconds STOP_CHECK{50};

}  // namespace

LineReader::LineReader(std::unique_ptr<ChildOutputPipe> pipe, OutputEncoding encoding)
    : pipe_(std::move(pipe)), encoding_(encoding) {}

LineReader::~LineReader() = default;

void LineReader::stop() { stop_requested_ = true; }

LineStatus LineReader::read_line(std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (next_ < ready_.size()) {
      line = decode_child_output(ready_[next_++], encoding_);
      return LineStatus::line;
    }
    ready_.clear();
    next_ = 0;
    if (ended_) return LineStatus::end_of_stream;
    if (stop_requested_) {
      ended_ = true;
      pipe_.reset();
      return LineStatus::end_of_stream;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    std::string bytes;
    const PipeRead r = pipe_->read(bytes, std::clamp(left, 0ms, STOP_CHECK));
    if (r == PipeRead::data) {
      splitter_.feed(bytes, ready_);
      continue;
    }
    if (r == PipeRead::ended) {
      ended_ = true;
      pipe_.reset();
      if (auto rest = splitter_.finish()) ready_.push_back(std::move(*rest));
      continue;
    }
    if (Clock::now() >= deadline) return LineStatus::no_data_yet;
  }
}

WatchedProcess::WatchedProcess(const std::vector<std::string>& args, const WatchOptions& options) {
  LaunchRequest request;
  request.args = args;
  request.working_directory = options.working_directory;
  request.environment = options.environment ? &*options.environment : nullptr;
  request.routing = OutputRouting::merged;
  request.run_as = options.run_as;
  LaunchedChild child = launch_child(request);
  child_ = std::move(child.process);
  output_ = std::make_shared<LineReader>(std::move(child.output), options.output_encoding);
}

WatchedProcess::~WatchedProcess() = default;

bool WatchedProcess::running() { return !child_->exit_code().has_value(); }

void WatchedProcess::kill() { child_->kill_tree(); }

bool WatchedProcess::wait(std::chrono::milliseconds timeout) { return child_->wait(timeout); }

std::optional<int> WatchedProcess::exit_code() { return child_->exit_code(); }

}  // namespace orvelle::platform
