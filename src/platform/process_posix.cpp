#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/command_line.h"
#include "platform/child_launch.h"
#include "platform/environment_block.h"

namespace orvelle::platform {
namespace {

using namespace std::chrono_literals;

class FdPipe final : public ChildOutputPipe {
 public:
  explicit FdPipe(int fd) : fd_(fd) {}
  ~FdPipe() override {
    if (fd_ >= 0) ::close(fd_);
  }

  PipeRead read(std::string& bytes, std::chrono::milliseconds timeout) override {
    if (fd_ < 0) return PipeRead::ended;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return PipeRead::timed_out;  // a signal counts as a short wait
    char buffer[8192];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      return PipeRead::data;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return PipeRead::timed_out;
    ::close(fd_);
    fd_ = -1;
    return PipeRead::ended;
  }

 private:
  int fd_;
};

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The child leads a process group of its own, so that killing the group also ends
// whatever it started and did not move elsewhere.
class GroupChild final : public ChildProcess {
 public:
  explicit GroupChild(pid_t pid) : pid_(pid) {}
  ~GroupChild() override { exit_code(); }  // reaps it if it has ended; never blocks

  std::optional<int> exit_code() override {
    if (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = decode_status(status);
    }
    return status_;
  }

  bool wait(std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_code()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  void kill_tree() override {
    ::kill(-pid_, SIGKILL);
    if (!status_) ::kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_;
  std::optional<int> status_;
};

struct Pipe {
  int read = -1;
  int write = -1;
  void close_both() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw ProcessStartError(RunOutcome::start_failed, std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  return Pipe{fds[0], fds[1]};
}

// The argv/envp arrays execve wants, pointing into strings that outlive the call.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn with every signal at its default and none blocked, whatever this process set
// up for itself. Returns 0 or the error number.
int spawn(pid_t& pid, const core::FilePath& program, std::vector<std::string> args,
          std::vector<std::string> environment, const posix_spawn_file_actions_t& actions, short flags) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(environment);
  const int rc = ::posix_spawn(&pid, program.utf8().c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  return rc;
}

}  // namespace

core::FilePath resolve_program(const std::string& name) {
  if (name.empty()) throw ProcessStartError(RunOutcome::not_found, "no program named");
  // Never a search: what PATH or the current folder would find is whatever someone who can
  // write there put there.
  if (name.front() != '/') {
    throw ProcessStartError(RunOutcome::not_found, "a program is named by its full path, not by a search: " + name);
  }
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) return core::FilePath(name);
  // The same path as a Windows build names it: programs here have no ".exe".
  if (name.ends_with(".exe")) {
    const std::string bare = name.substr(0, name.size() - 4);
    if (std::filesystem::exists(bare, ec)) return core::FilePath(bare);
  }
  throw ProcessStartError(RunOutcome::not_found, "program not found: " + name);
}

LaunchedChild launch_child(const LaunchRequest& request) {
  if (request.args.empty()) throw ProcessStartError(RunOutcome::start_failed, "no program named");
  const core::FilePath program = resolve_program(request.args[0]);

  Pipe out = make_pipe();
  Pipe err;
  if (request.routing == OutputRouting::separate) {
    try {
      err = make_pipe();
    } catch (...) {
      out.close_both();
      throw;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write >= 0 ? err.write : out.write, 2);
  if (!request.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.working_directory.utf8().c_str());
  }

  std::vector<std::string> args = request.args;
  if (request.command_line_tail && *request.command_line_tail) {
    for (std::string& arg : core::split_windows_arguments(**request.command_line_tail)) args.push_back(std::move(arg));
  }
  pid_t pid = 0;
  const int rc = spawn(pid, program, std::move(args), posix_environment_entries(request.environment), actions,
                       POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out.write);
  if (err.write >= 0) ::close(err.write);

  if (rc != 0) {
    ::close(out.read);
    if (err.read >= 0) ::close(err.read);
    throw ProcessStartError(RunOutcome::start_failed, "cannot start " + program.utf8() + ": " + std::strerror(rc));
  }

  LaunchedChild child;
  child.process = std::make_unique<GroupChild>(pid);
  child.output = std::make_unique<FdPipe>(out.read);
  if (err.read >= 0) child.error = std::make_unique<FdPipe>(err.read);
  return child;
}

std::string decode_child_output(std::string_view bytes) { return std::string(bytes); }

void start_detached(const std::vector<std::string>& args, const DetachedOptions& options) {
  if (args.empty()) throw ProcessStartError(RunOutcome::start_failed, "no program named");
  const core::FilePath program = resolve_program(args[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.share_standard_streams) {
    for (int fd = 0; fd <= 2; ++fd) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.utf8().c_str());
  }
  // Its own session unless it is to share our streams and stay in our group.
  pid_t pid = 0;
  const int rc = spawn(pid, program, args, posix_environment_entries(nullptr), actions,
                       options.share_standard_streams ? 0 : POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw ProcessStartError(RunOutcome::start_failed, "cannot start " + program.utf8() + ": " + std::strerror(rc));
  }
  // Nobody waits for it, so something must collect its exit status or it stays a zombie
  // for as long as we run.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace orvelle::platform
