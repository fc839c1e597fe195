#include "app/engine/worker_reporter.h"

#include <utility>

namespace orvelle::app {

LogLevel installer_log_level(std::string_view level) {
  if (level == LEVEL_WARN) return LogLevel::Warning;
  if (level == LEVEL_ERROR) return LogLevel::Error;
  return LogLevel::Info;
}

void WorkerReporter::log(std::string_view msg, std::string_view level) {
  queue_.put(LogMessage{std::string(msg), std::string(level)});
  installer_log().log(installer_log_level(level), msg);
}

void WorkerReporter::step_status(int step, std::string_view status) {
  queue_.put(StepMessage{step, std::string(status)});
}

void WorkerReporter::detail(int step, std::string_view text) {
  queue_.put(DetailMessage{step, std::string(text)});
}

void WorkerReporter::progress(int step, std::uint64_t downloaded, std::uint64_t total) {
  queue_.put(ProgressMessage{step, downloaded, total});
}

void WorkerReporter::done(bool success, std::optional<bool> recheck, std::vector<int> failed) {
  queue_.put(DoneMessage{success, recheck, std::move(failed)});
}

std::function<void(const std::string&)> WorkerReporter::log_callback() {
  return [this](const std::string& line) { log(line, LEVEL_INFO); };
}

std::function<void(std::uint64_t, std::uint64_t)> WorkerReporter::progress_callback(int step) {
  return [this, step](std::uint64_t downloaded, std::uint64_t total) { progress(step, downloaded, total); };
}

}  // namespace orvelle::app
