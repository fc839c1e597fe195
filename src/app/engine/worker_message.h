// The records that background work puts on the window's UI queue. Each record type is its own
// struct; `WorkerMessage` is the tagged union of them. Type names, field names and the texts of
// levels and statuses are fixed: logs and the console front end show them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/message_queue.h"

namespace orvelle::app {

// Step identifiers shared by the worker, the progress page and the uninstall page; a record
// carries the number.
enum class StepId { node = 1, git = 2, claude = 3, path = 4, menu = 5, model = 6 };
inline constexpr StepId STEP_NODE = StepId::node;
inline constexpr StepId STEP_GIT = StepId::git;
inline constexpr StepId STEP_CLAUDE = StepId::claude;
inline constexpr StepId STEP_PATH = StepId::path;
inline constexpr StepId STEP_MENU = StepId::menu;
// Only the removal knows this step; the wizard configures the model through its pages.
inline constexpr StepId STEP_MODEL = StepId::model;

// 1 ... 6.
int step_number(StepId step);

// Step statuses.
enum class StepStatus { running, ok, error, pending };
inline constexpr StepStatus STATUS_RUNNING = StepStatus::running;
inline constexpr StepStatus STATUS_OK = StepStatus::ok;
inline constexpr StepStatus STATUS_ERROR = StepStatus::error;
// A removal step that left its component absent.
inline constexpr StepStatus STEP_STATUS_PENDING = StepStatus::pending;

// "running", "ok", "error", "pending".
std::string_view status_text(StepStatus status);

// Levels of "log" records.
enum class RecordLevel { info, ok, warn, error };
inline constexpr RecordLevel LEVEL_INFO = RecordLevel::info;
inline constexpr RecordLevel LEVEL_OK = RecordLevel::ok;
inline constexpr RecordLevel LEVEL_WARN = RecordLevel::warn;
inline constexpr RecordLevel LEVEL_ERROR = RecordLevel::error;

// "info", "ok", "warn", "error".
std::string_view level_text(RecordLevel level);

struct LogMessage {
  static constexpr std::string_view type = "log";
  std::string msg;
  RecordLevel level = LEVEL_INFO;
  friend bool operator==(const LogMessage&, const LogMessage&) = default;
};

struct StepMessage {
  static constexpr std::string_view type = "step";
  StepId step = STEP_NODE;
  StepStatus status = STATUS_RUNNING;
  friend bool operator==(const StepMessage&, const StepMessage&) = default;
};

struct DetailMessage {
  static constexpr std::string_view type = "detail";
  StepId step = STEP_NODE;
  std::string text;
  friend bool operator==(const DetailMessage&, const DetailMessage&) = default;
};

struct ProgressMessage {
  static constexpr std::string_view type = "progress";
  StepId step = STEP_NODE;
  std::uint64_t downloaded = 0;
  // 0 when the server gave no size.
  std::uint64_t total = 0;
  friend bool operator==(const ProgressMessage&, const ProgressMessage&) = default;
};

struct DoneMessage {
  static constexpr std::string_view type = "done";
  DoneMessage() = default;
  DoneMessage(bool success_, std::optional<bool> recheck_ = std::nullopt, std::vector<StepId> failed_ = {})
      : success(success_), recheck(recheck_), failed(std::move(failed_)) {}
  bool success = false;
  // Present (and true) only in the record that ends a removal.
  std::optional<bool> recheck;
  // The steps that failed, in the order they ran (a step whose failure escaped it included);
  // empty when none did.
  std::vector<StepId> failed;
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
