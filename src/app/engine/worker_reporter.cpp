#include "app/engine/worker_reporter.h"

#include <utility>

namespace orvelle::app {

LogLevel installer_log_level(RecordLevel level) {
  switch (level) {
    case RecordLevel::info:
    case RecordLevel::ok: return LogLevel::Info;
    case RecordLevel::warn: return LogLevel::Warning;
    case RecordLevel::error: return LogLevel::Error;
  }
  return LogLevel::Info;  // not reached: every level is named above
}

void WorkerReporter::log(std::string_view msg, RecordLevel level) {
  queue_.put(LogMessage{std::string(msg), level});
  installer_log().log(installer_log_level(level), msg);
}

void WorkerReporter::step_status(StepId step, StepStatus status) { queue_.put(StepMessage{step, status}); }

void WorkerReporter::detail(StepId step, std::string_view text) { queue_.put(DetailMessage{step, std::string(text)}); }

void WorkerReporter::progress(StepId step, std::uint64_t downloaded, std::uint64_t total) {
  queue_.put(ProgressMessage{step, downloaded, total});
}

bool WorkerReporter::finish_step(StepId step, bool succeeded, std::string_view line, std::string_view detail) {
  log(line, succeeded ? LEVEL_OK : LEVEL_ERROR);
  step_status(step, succeeded ? STATUS_OK : STATUS_ERROR);
  this->detail(step, detail);
  return succeeded;
}

void WorkerReporter::done(bool success, std::optional<bool> recheck, std::vector<StepId> failed) {
  queue_.put(DoneMessage{success, recheck, std::move(failed)});
}

std::function<void(const std::string&)> WorkerReporter::log_callback() {
  return [this](const std::string& line) { log(line, LEVEL_INFO); };
}

std::function<void(std::uint64_t, std::uint64_t)> WorkerReporter::progress_callback(StepId step) {
  return [this, step](std::uint64_t downloaded, std::uint64_t total) { progress(step, downloaded, total); };
}

}  // namespace orvelle::app
