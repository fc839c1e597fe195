#include "app/engine/worker_message.h"

#include <string>

namespace orvelle::app {
namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

std::string describe_fields(const LogMessage& m) {
  return "log{msg=\"" + m.msg + "\", level=\"" + std::string(level_text(m.level)) + "\"}";
}

std::string describe_fields(const StepMessage& m) {
  return "step{step=" + std::to_string(step_number(m.step)) + ", status=\"" + std::string(status_text(m.status)) +
         "\"}";
}

std::string describe_fields(const DetailMessage& m) {
  return "detail{step=" + std::to_string(step_number(m.step)) + ", text=\"" + m.text + "\"}";
}

std::string describe_fields(const ProgressMessage& m) {
  return "progress{step=" + std::to_string(step_number(m.step)) + ", downloaded=" + std::to_string(m.downloaded) +
         ", total=" + std::to_string(m.total) + "}";
}

std::string describe_fields(const DoneMessage& m) {
  std::string text = "done{success=" + flag(m.success);
  if (m.recheck) text += ", recheck=" + flag(*m.recheck);
  if (!m.failed.empty()) {
    text += ", failed=[";
    for (size_t i = 0; i < m.failed.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(step_number(m.failed[i]));
    text += "]";
  }
  return text + "}";
}

std::string describe_fields(const TestResultMessage& m) {
  return "test_result{ok=" + flag(m.ok) + ", msg=\"" + m.msg + "\"}";
}

std::string describe_fields(const CustomTestResultMessage& m) {
  return "custom_test_result{ok=" + flag(m.ok) + ", msg=\"" + m.msg + "\"}";
}

}  // namespace

int step_number(StepId step) { return static_cast<int>(step); }

std::string_view status_text(StepStatus status) {
  switch (status) {
    case StepStatus::running: return "running";
    case StepStatus::ok: return "ok";
    case StepStatus::error: return "error";
    case StepStatus::pending: return "pending";
  }
  return "running";  // not reached: every status is named above
}

std::string_view level_text(RecordLevel level) {
  switch (level) {
    case RecordLevel::info: return "info";
    case RecordLevel::ok: return "ok";
    case RecordLevel::warn: return "warn";
    case RecordLevel::error: return "error";
  }
  return "info";  // not reached: every level is named above
}

std::string_view message_type(const WorkerMessage& message) {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::type; }, message);
}

std::string describe(const WorkerMessage& message) {
  return std::visit([](const auto& m) { return describe_fields(m); }, message);
}

}  // namespace orvelle::app
