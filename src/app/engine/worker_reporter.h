// The four message operations through which the worker and every one of its steps report:
// each puts exactly one record on the UI queue. "log" records also go to the `installer` log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/worker_message.h"
#include "app/installer_log.h"

namespace orvelle::app {

// The `installer` log level for a record level: "ok" and "info" → INFO, "warn" → WARNING,
// "error" → ERROR.
LogLevel installer_log_level(RecordLevel level);

class WorkerReporter {
 public:
  explicit WorkerReporter(UiQueue& queue) : queue_(queue) {}

  void log(std::string_view msg, RecordLevel level = LEVEL_INFO);
  void step_status(StepId step, StepStatus status);
  void detail(StepId step, std::string_view text);
  void progress(StepId step, std::uint64_t downloaded, std::uint64_t total);
  // A step's last records, in this order: `line` ("ok" when it succeeded, else "error"), its
  // status (ok or error) and `detail`. Returns `succeeded`.
  bool finish_step(StepId step, bool succeeded, std::string_view line, std::string_view detail);
  void done(bool success, std::optional<bool> recheck = std::nullopt, std::vector<StepId> failed = {});

  // What the installation steps hand to the downloader: log lines arrive at "info", progress
  // as "progress" records of `step`.
  std::function<void(const std::string&)> log_callback();
  std::function<void(std::uint64_t, std::uint64_t)> progress_callback(StepId step);

 private:
  UiQueue& queue_;
};

}  // namespace orvelle::app
