// The records that background work puts on the window's UI queue. Each record type is its own
// struct; `WorkerMessage` is the tagged union of them. Type names, field names and the value
// texts of levels and statuses are fixed: the pages and the console front end match on them.
#pragma once

#include <cstdint>
#include <optional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/message_queue.h"

namespace orvelle::app {

// Step identifiers shared by the worker, the progress page and the uninstall page.
inline constexpr int STEP_NODE = 1;
inline constexpr int STEP_GIT = 2;
inline constexpr int STEP_CLAUDE = 3;
inline constexpr int STEP_PATH = 4;
inline constexpr int STEP_MENU = 5;
// Only the removal knows this step; the wizard configures the model through its pages.
inline constexpr int STEP_MODEL = 6;

// Step statuses.
inline constexpr const char* STATUS_RUNNING = "running";
inline constexpr const char* STATUS_OK = "ok";
inline constexpr const char* STATUS_ERROR = "error";
// A removal step that left its component absent.
inline constexpr const char* STATUS_PENDING = "pending";

// Log levels of "log" records.
inline constexpr const char* LEVEL_INFO = "info";
inline constexpr const char* LEVEL_OK = "ok";
inline constexpr const char* LEVEL_WARN = "warn";
inline constexpr const char* LEVEL_ERROR = "error";

struct LogMessage {
  static constexpr std::string_view type = "log";
  std::string msg;
  std::string level = LEVEL_INFO;
  friend bool operator==(const LogMessage&, const LogMessage&) = default;
};

struct StepMessage {
  static constexpr std::string_view type = "step";
  int step = 0;
  std::string status;
  friend bool operator==(const StepMessage&, const StepMessage&) = default;
};

struct DetailMessage {
  static constexpr std::string_view type = "detail";
  int step = 0;
  std::string text;
  friend bool operator==(const DetailMessage&, const DetailMessage&) = default;
};

struct ProgressMessage {
  static constexpr std::string_view type = "progress";
  int step = 0;
  std::uint64_t downloaded = 0;
  // 0 when the server gave no size.
  std::uint64_t total = 0;
  friend bool operator==(const ProgressMessage&, const ProgressMessage&) = default;
};

struct DoneMessage {
  static constexpr std::string_view type = "done";
  DoneMessage() = default;
  DoneMessage(bool success_, std::optional<bool> recheck_ = std::nullopt, std::vector<int> failed_ = {})
      : success(success_), recheck(recheck_), failed(std::move(failed_)) {}
  bool success = false;
  // Present (and true) only in the record that ends a removal.
  std::optional<bool> recheck;
  // The steps that failed, in the order they ran (a step whose failure escaped it included);
  // empty when none did.
  std::vector<int> failed;
  friend bool operator==(const DoneMessage&, const DoneMessage&) = default;
};

// The connection test of the preset key page.
struct TestResultMessage {
  static constexpr std::string_view type = "test_result";
  bool ok = false;
  std::string msg;
  friend bool operator==(const TestResultMessage&, const TestResultMessage&) = default;
};

// The connection test of the custom provider page.
struct CustomTestResultMessage {
  static constexpr std::string_view type = "custom_test_result";
  bool ok = false;
  std::string msg;
  friend bool operator==(const CustomTestResultMessage&, const CustomTestResultMessage&) = default;
};

using WorkerMessage = std::variant<LogMessage, StepMessage, DetailMessage, ProgressMessage, DoneMessage,
                                   TestResultMessage, CustomTestResultMessage>;

// The queue the window owns and polls; the worker and the connection tests put on it.
using UiQueue = core::MessageQueue<WorkerMessage>;

// "log", "step", ... for any record.
std::string_view message_type(const WorkerMessage& message);

// One line naming the type and every field, e.g. `step{step=1, status="running"}`; for the
// console front end's diagnostics and for readable test failures.
std::string describe(const WorkerMessage& message);

std::ostream& operator<<(std::ostream& out, const LogMessage& m);
std::ostream& operator<<(std::ostream& out, const StepMessage& m);
std::ostream& operator<<(std::ostream& out, const DetailMessage& m);
std::ostream& operator<<(std::ostream& out, const ProgressMessage& m);
std::ostream& operator<<(std::ostream& out, const DoneMessage& m);
std::ostream& operator<<(std::ostream& out, const TestResultMessage& m);
std::ostream& operator<<(std::ostream& out, const CustomTestResultMessage& m);

}  // namespace orvelle::app
