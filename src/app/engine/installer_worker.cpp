#include "app/engine/installer_worker.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/detect/machine_support.h"
#include "app/download/downloader.h"
#include "platform/operation_lock.h"

namespace orvelle::app {
namespace {

std::string fill_catch_all(std::string_view pattern, std::string_view exc) {
  std::string text(pattern);
  const auto at = text.find("{exc}");
  if (at != std::string::npos) text.replace(at, 5, exc);
  return text;
}

// Runs `steps` (which returns the combined result of the steps it ran); an exception that
// escapes a step skips the rest and is logged with the catch-all, and the step it escaped from
// (`running`, empty when none) ends as failed with a reason rather than staying "running" on the
// progress page. Always puts one "done".
// `failed` collects the steps that failed, in the order they ran; "done" carries them.
void run_frame(WorkerReporter& r, std::string_view catch_all, std::optional<bool> recheck,
               const std::function<bool()>& steps, const std::optional<StepId>& running, std::vector<StepId>& failed) {
  bool result = true;
  std::optional<std::string> escaped;
  try {
    result = steps();
  } catch (const std::exception& e) {
    escaped = e.what();
  } catch (...) {
    escaped = "unknown exception";
  }
  if (escaped) {
    r.log(fill_catch_all(catch_all, *escaped), LEVEL_ERROR);
    if (running) {
      r.step_status(*running, STATUS_ERROR);
      r.detail(*running, INSTALL_ESCAPED_DETAIL);
      failed.push_back(*running);
    }
    result = false;
  }
  r.done(result, recheck, std::move(failed));
}

// False, with the reason logged, when Claude Code cannot run on this PC: an installation or a
// repair then downloads nothing rather than failing at its last step.
bool machine_can_run_claude(WorkerReporter& r) {
  const platform::MachineDescription machine = platform::describe_machine();
  if (const std::optional<std::string> refusal = machine_refusal(machine)) {
    r.log(*refusal, LEVEL_ERROR);
    return false;
  }
  if (takes_arm64_builds(machine)) r.log(MACHINE_ARM64);
  return true;
}

// The machine's operation lock for one operation, waiting for another process's operation to end
// if need be. Nothing, with the operation ended ("done" put), when that one did not end in time.
std::optional<platform::OperationLock> take_operation_lock(InstallerWorker::Operation& op) {
  if (std::optional<platform::OperationLock> free = platform::OperationLock::take(std::chrono::milliseconds(0))) {
    return free;
  }
  op.reporter.log(OPERATION_WAITING, LEVEL_WARN);
  if (std::optional<platform::OperationLock> freed = platform::OperationLock::take(op.lock_wait)) return freed;
  op.reporter.log(OPERATION_LOCKED_OUT, LEVEL_ERROR);
  op.locked_out.store(true, std::memory_order_release);
  op.reporter.done(false);
  return std::nullopt;
}

// The three operation frames; each ends with exactly one "done" record, its last.
void run_full_install(InstallerWorker::Operation& op);
void run_repair(InstallerWorker::Operation& op);
void run_uninstall(InstallerWorker::Operation& op, const std::set<StepId>& selection);

}  // namespace

InstallerWorker::Operation::Operation(UiQueue& queue, Components rows, std::chrono::milliseconds wait)
    : reporter(queue), components(std::move(rows)), lock_wait(wait) {}

InstallerWorker::InstallerWorker(UiQueue& task_queue, Components components, std::chrono::milliseconds lock_wait)
    : state_(std::make_shared<Operation>(task_queue, std::move(components), lock_wait)) {}

void InstallerWorker::start_full_install() {
  start([](Operation& op) { run_full_install(op); });
}

void InstallerWorker::start_repair() {
  start([](Operation& op) { run_repair(op); });
}

void InstallerWorker::start_uninstall(std::set<StepId> selection) {
  start([selection = std::move(selection)](Operation& op) { run_uninstall(op, selection); });
}

bool InstallerWorker::is_running() const { return state_->running.load(std::memory_order_acquire); }

bool InstallerWorker::was_locked_out() const {
  return state_->locked_out.load(std::memory_order_acquire) || state_->reporter.another_installation();
}

bool InstallerWorker::restart_needed() const { return state_->reporter.restart_needed(); }

void InstallerWorker::start(std::function<void(Operation&)> run) {
  if (is_running()) {
    log(OPERATION_ALREADY_RUNNING, LEVEL_WARN);
    return;
  }
  state_->running.store(true, std::memory_order_release);
  state_->locked_out.store(false, std::memory_order_release);
  state_->reporter.clear_notes();
  try {
    // Detached: closing the window ends the process without waiting for the operation.
    std::thread([state = state_, run = std::move(run)] {
      struct EndMark {
        Operation& op;
        ~EndMark() { op.running.store(false, std::memory_order_release); }
      } end_mark{*state};
      // Taken and let go on this thread, around the whole operation.
      const std::optional<platform::OperationLock> lock = take_operation_lock(*state);
      if (!lock) return;
      // Downloads of a run ended half-way go first; this one's, once it is done.
      clear_installer_downloads();
      run(*state);
      clear_installer_downloads();
    }).detach();
  } catch (...) {
    state_->running.store(false, std::memory_order_release);
    throw;
  }
}

void InstallerWorker::log(std::string_view msg, RecordLevel level) { state_->reporter.log(msg, level); }

void InstallerWorker::step_status(StepId step, StepStatus status) { state_->reporter.step_status(step, status); }

void InstallerWorker::detail(StepId step, std::string_view text) { state_->reporter.detail(step, text); }

void InstallerWorker::progress(StepId step, std::uint64_t downloaded, std::uint64_t total) {
  state_->reporter.progress(step, downloaded, total);
}

namespace {

void run_full_install(InstallerWorker::Operation& op) {
  WorkerReporter& r = op.reporter;
  std::optional<StepId> running;
  std::vector<StepId> failed;
  run_frame(
      r, INSTALL_CATCH_ALL, std::nullopt,
      [&] {
        if (!machine_can_run_claude(r)) return false;
        // Every step runs whatever the earlier ones returned; a later step reports the
        // consequence of an earlier failure itself.
        bool result = true;
        for (const Component& row : op.components) {
          if (!row.install) continue;
          running = row.step;
          if (!row.install(r)) {
            result = false;
            failed.push_back(row.step);
          }
        }
        running.reset();
        return result;
      },
      running, failed);
}

void run_repair(InstallerWorker::Operation& op) {
  WorkerReporter& r = op.reporter;
  std::optional<StepId> running;
  std::vector<StepId> failed;
  run_frame(
      r, REPAIR_CATCH_ALL, std::nullopt,
      [&] {
        // Each check runs just before its step would, so it sees what the earlier steps changed
        // (installing Node.js, say, may already have put its folder on the PATH). The step is
        // marked as running only once its check has said it is needed: a check that throws
        // fails no step of its own.
        if (!machine_can_run_claude(r)) return false;
        bool result = true;
        for (const Component& row : op.components) {
          if (!row.install || !row.missing || !row.missing()) continue;
          running = row.step;
          const bool ok = row.install(r);
          running.reset();
          if (!ok) {
            failed.push_back(row.step);
            result = false;
          }
        }
        return result;
      },
      running, failed);
}

// A step whose failure escapes it (a program that cannot be started, say) is reported for
// its own component alone: one component's removal never stops another's.
bool remove_component(WorkerReporter& r, StepId step, const std::function<bool()>& remove) {
  std::string failure;
  try {
    return remove();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  r.log(fill_catch_all(UNINSTALL_CATCH_ALL, failure), LEVEL_ERROR);
  r.step_status(step, STATUS_ERROR);
  r.detail(step, UNINSTALL_ESCAPED_DETAIL);
  return false;
}

void run_uninstall(InstallerWorker::Operation& op, const std::set<StepId>& selection) {
  WorkerReporter& r = op.reporter;
  std::vector<StepId> failed;
  for (const Component* row : removal_order(op.components)) {
    if (!row->remove || selection.count(row->step) == 0) continue;
    if (!remove_component(r, row->step, [&] { return row->remove(r); })) failed.push_back(row->step);
  }
  const bool success = failed.empty();
  r.done(success, true, std::move(failed));
}

}  // namespace
}  // namespace orvelle::app
