#include "app/worker_message.h"

#include <sstream>

namespace orvelle::app {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string_view message_type(const WorkerMessage& message) {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::type; }, message);
}

std::string describe(const WorkerMessage& message) {
  std::ostringstream out;
  std::visit([&out](const auto& m) { out << m; }, message);
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const LogMessage& m) {
  return out << "log{msg=\"" << m.msg << "\", level=\"" << m.level << "\"}";
}

std::ostream& operator<<(std::ostream& out, const StepMessage& m) {
  return out << "step{step=" << m.step << ", status=\"" << m.status << "\"}";
}

std::ostream& operator<<(std::ostream& out, const DetailMessage& m) {
  return out << "detail{step=" << m.step << ", text=\"" << m.text << "\"}";
}

std::ostream& operator<<(std::ostream& out, const ProgressMessage& m) {
  return out << "progress{step=" << m.step << ", downloaded=" << m.downloaded << ", total=" << m.total
             << "}";
}

std::ostream& operator<<(std::ostream& out, const DoneMessage& m) {
  out << "done{success=" << flag(m.success);
  if (m.recheck) out << ", recheck=" << flag(*m.recheck);
  return out << "}";
}

std::ostream& operator<<(std::ostream& out, const TestResultMessage& m) {
  return out << "test_result{ok=" << flag(m.ok) << ", msg=\"" << m.msg << "\"}";
}

std::ostream& operator<<(std::ostream& out, const CustomTestResultMessage& m) {
  return out << "custom_test_result{ok=" << flag(m.ok) << ", msg=\"" << m.msg << "\"}";
}

}  // namespace orvelle::app
