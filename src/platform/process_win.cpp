#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "core/command_line.h"
#include "core/utf.h"
#include "platform/child_launch.h"
#include "platform/environment_block.h"
#include "platform/scoped_handle_win.h"
#include "platform/signed_in_user_token_win.h"
#include "platform/system_folders.h"
#include "platform/wide_path.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

bool is_file(const core::FilePath& p) {
  const DWORD attributes = GetFileAttributesW(wide_path(p).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path made absolute against the current folder, as the system does it.
std::optional<core::FilePath> full_path_name(const core::FilePath& path) {
  const std::wstring wide = wide_path(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring buffer(needed, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), needed, buffer.data(), nullptr);
  if (n == 0 || n >= needed) return std::nullopt;
  buffer.resize(n);
  return path_from_wide(buffer);
}

// Held from the moment handles are made inheritable until they are closed again after
// CreateProcessW, so that no other child started meanwhile inherits them: a stray copy of
// a pipe's write end would keep its reader from ever seeing the end.
std::mutex& inheritable_handles_mutex() {
  static std::mutex mutex;
  return mutex;
}

KernelHandle inheritable_copy(HANDLE h) {
  HANDLE copy = nullptr;
  if (!h || !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return KernelHandle();
  }
  return KernelHandle(copy);
}

// The standard handles a child gets, made inheritable only for the duration of the call
// and passed as the complete list of handles it may inherit.
struct StdHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

struct Creation {
  std::wstring application;
  std::wstring command_line;
  const std::wstring* environment_block = nullptr;
  core::FilePath working_directory;
  DWORD flags = 0;
  const StdHandles* std_handles = nullptr;  // null: nothing inherited
  RunAs run_as = RunAs::this_process;
};

PROCESS_INFORMATION create_process(const Creation& c) {
  std::lock_guard lock(inheritable_handles_mutex());
  KernelHandle in, out, err;
  std::vector<HANDLE> inherited;
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  if (c.std_handles) {
    in = inheritable_copy(c.std_handles->input);
    out = inheritable_copy(c.std_handles->output);
    err = c.std_handles->error == c.std_handles->output ? KernelHandle() : inheritable_copy(c.std_handles->error);
    si.StartupInfo.hStdInput = in.get();
    si.StartupInfo.hStdOutput = out.get();
    si.StartupInfo.hStdError = err ? err.get() : out.get();
    for (HANDLE h : {in.get(), out.get(), err.get()}) {
      if (h) inherited.push_back(h);
    }
  }

  std::vector<char> attribute_storage;
  DWORD flags = c.flags | CREATE_UNICODE_ENVIRONMENT;
  if (!inherited.empty()) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_storage.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    if (InitializeProcThreadAttributeList(list, 1, 0, &size) &&
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                  inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      si.lpAttributeList = list;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
  }

  std::wstring command_line = c.command_line;
  PROCESS_INFORMATION pi{};
  const KernelHandle token = c.run_as == RunAs::signed_in_user ? signed_in_user_token() : KernelHandle();
  if (token) {
    // Started through the secondary logon service, which hands the child the standard handles
    // of si itself and takes no attribute list.
    const BOOL ok = CreateProcessWithTokenW(
        token.get(), 0, c.application.c_str(), command_line.data(), c.flags | CREATE_UNICODE_ENVIRONMENT,
        c.environment_block ? const_cast<wchar_t*>(c.environment_block->c_str()) : nullptr,
        c.working_directory.empty() ? nullptr : wide_path(c.working_directory).c_str(), &si.StartupInfo, &pi);
    const DWORD error = GetLastError();
    if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!ok) {
      throw ProcessStartError(RunOutcome::start_failed, "cannot start " + core::wide_to_utf8(c.application) +
                                                            " as the signed-in user: " + win32_error_text(error));
    }
    return pi;
  }
  const BOOL ok = CreateProcessW(
      c.application.c_str(), command_line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags,
      c.environment_block ? const_cast<wchar_t*>(c.environment_block->c_str()) : nullptr,
      c.working_directory.empty() ? nullptr : wide_path(c.working_directory).c_str(), &si.StartupInfo, &pi);
  const DWORD error = GetLastError();
  if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!ok) {
    throw ProcessStartError(RunOutcome::start_failed,
                            "cannot start " + core::wide_to_utf8(c.application) + ": " + win32_error_text(error));
  }
  return pi;
}

// A command script gets its arguments through cmd's own parser, which knows no escapes:
// a double quote or a percent sign cannot be passed through it safely, so such an
// argument is refused rather than run as something else.
std::string quote_for_script(const std::string& arg) {
  if (arg.find_first_of("\"%\r\n") != std::string::npos || arg.find('\0') != std::string::npos) {
    throw ProcessStartError(RunOutcome::start_failed, "argument cannot be passed safely to a command script: " + arg);
  }
  if (arg.empty() || arg.find_first_of(" \t&|<>^(),;=!") != std::string::npos) {
    return core::quote_windows_argument_always(arg);
  }
  return core::quote_windows_argument(arg);
}

Creation creation_for(const std::vector<std::string>& args, const std::optional<std::string>* tail = nullptr) {
  if (args.empty()) throw ProcessStartError(RunOutcome::start_failed, "no program named");
  const core::FilePath program = resolve_program(args[0]);
  const std::string ext = core::ascii_lower(program.extension());
  Creation c;
  if (ext == ".cmd" || ext == ".bat") {
    // CreateProcessW cannot run a script itself; /s makes cmd drop exactly the outer
    // quotes and keep the rest of the line as written, /d skips AutoRun commands.
    std::string inner = core::quote_windows_argument_always(program.utf8());
    for (size_t i = 1; i < args.size(); ++i) inner += " " + quote_for_script(args[i]);
    if (tail && *tail) inner += " " + **tail;
    const core::FilePath cmd = command_interpreter();
    c.application = wide_path(cmd);
    c.command_line = core::utf8_to_wide(core::quote_windows_argument(cmd.utf8()) + " /d /s /c \"" + inner + "\"");
  } else {
    std::vector<std::string> line = args;
    line[0] = program.utf8();
    c.application = wide_path(program);
    c.command_line = core::utf8_to_wide(core::join_windows_command_line(line));
    if (tail && *tail) c.command_line += L" " + core::utf8_to_wide(**tail);
  }
  return c;
}

// Our end of a child's output: a named pipe opened for overlapped reading, so that a read
// can wait with a time limit and be cancelled (an anonymous pipe can do neither).
class OverlappedPipe final : public ChildOutputPipe {
 public:
  OverlappedPipe(KernelHandle pipe, KernelHandle event) : pipe_(std::move(pipe)), event_(std::move(event)) {}
  ~OverlappedPipe() override {
    if (pending_) {
      CancelIoEx(pipe_.get(), &overlapped_);
      DWORD n = 0;
      GetOverlappedResult(pipe_.get(), &overlapped_, &n, TRUE);
    }
  }

  PipeRead read(std::string& bytes, std::chrono::milliseconds timeout) override {
    if (ended_) return PipeRead::ended;
    if (!pending_) {
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = event_.get();
      ResetEvent(event_.get());
      if (!ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) &&
          GetLastError() != ERROR_IO_PENDING) {
        ended_ = true;  // ERROR_BROKEN_PIPE: every writer has closed its end
        return PipeRead::ended;
      }
      pending_ = true;
    }
    if (WaitForSingleObject(event_.get(), static_cast<DWORD>(timeout.count())) == WAIT_TIMEOUT) {
      return PipeRead::timed_out;
    }
    pending_ = false;
    DWORD n = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped_, &n, FALSE)) {
      ended_ = true;
      return PipeRead::ended;
    }
    if (n == 0) return PipeRead::timed_out;
    bytes.append(buffer_, n);
    return PipeRead::data;
  }

 private:
  KernelHandle pipe_;
  KernelHandle event_;
  OVERLAPPED overlapped_{};
  char buffer_[8192];
  bool pending_ = false;
  bool ended_ = false;
};

struct PipePair {
  std::unique_ptr<ChildOutputPipe> reader;
  KernelHandle write_end;  // not inheritable; create_process makes a copy that is
};

PipePair make_pipe() {
  static std::atomic<unsigned> counter{0};
  const std::wstring name = L"\\\\.\\pipe\\orvelle-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64());
  KernelHandle server(CreateNamedPipeW(name.c_str(),
                                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr));
  if (!server) {
    throw ProcessStartError(RunOutcome::start_failed, "cannot create a pipe: " + win32_error_text(GetLastError()));
  }
  KernelHandle client(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!client) {
    throw ProcessStartError(RunOutcome::start_failed, "cannot open a pipe: " + win32_error_text(GetLastError()));
  }
  KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) {
    throw ProcessStartError(RunOutcome::start_failed, "cannot create an event: " + win32_error_text(GetLastError()));
  }
  return PipePair{std::make_unique<OverlappedPipe>(std::move(server), std::move(event)), std::move(client)};
}

// The child runs in a job object of its own, which every process it starts joins too, so
// that killing the job ends the whole tree.
class JobChild final : public ChildProcess {
 public:
  JobChild(KernelHandle process, KernelHandle job) : process_(std::move(process)), job_(std::move(job)) {}

  std::optional<int> exit_code() override {
    if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

  bool wait(std::chrono::milliseconds timeout) override {
    const auto ms = std::min<long long>(timeout.count(), INFINITE - 1);
    return WaitForSingleObject(process_.get(), static_cast<DWORD>(std::max(0LL, ms))) == WAIT_OBJECT_0;
  }

  void kill_tree() override {
    if (!job_ || !TerminateJobObject(job_.get(), 1)) TerminateProcess(process_.get(), 1);
  }

 private:
  KernelHandle process_;
  KernelHandle job_;
};

}  // namespace

core::FilePath resolve_program(const std::string& name) {
  if (name.empty()) throw ProcessStartError(RunOutcome::not_found, "no program named");
  // Never a search: what PATH or the current folder would find is whatever someone who can
  // write there put there, and elevated code would run it.
  if (!core::FilePath(name).is_absolute()) {
    throw ProcessStartError(RunOutcome::not_found, "a program is named by its full path, not by a search: " + name);
  }
  if (const std::optional<core::FilePath> given = full_path_name(core::FilePath(name))) {
    if (GetFileAttributesW(wide_path(*given).c_str()) != INVALID_FILE_ATTRIBUTES) return *given;
    if (given->extension().empty()) {
      const core::FilePath with_exe(given->utf8() + ".exe");
      if (is_file(with_exe)) return with_exe;
    }
  }
  throw ProcessStartError(RunOutcome::not_found, "program not found: " + name);
}

LaunchedChild launch_child(const LaunchRequest& request) {
  Creation creation = creation_for(request.args, request.command_line_tail);
  PipePair out = make_pipe();
  PipePair err;
  if (request.routing == OutputRouting::separate) err = make_pipe();
  KernelHandle nul(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));

  std::wstring block;
  if (request.environment) {
    block = windows_environment_block(*request.environment);
    creation.environment_block = &block;
  }
  creation.working_directory = request.working_directory;
  creation.run_as = request.run_as;
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  creation.flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
  const StdHandles std_handles{nul.get(), out.write_end.get(),
                               err.write_end ? err.write_end.get() : out.write_end.get()};
  creation.std_handles = &std_handles;

  const PROCESS_INFORMATION pi = create_process(creation);
  KernelHandle process(pi.hProcess);
  KernelHandle thread(pi.hThread);
  out.write_end.reset();
  err.write_end.reset();

  KernelHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
  ResumeThread(thread.get());

  LaunchedChild child;
  child.process = std::make_unique<JobChild>(std::move(process), std::move(job));
  child.output = std::move(out.reader);
  child.error = std::move(err.reader);
  return child;
}

std::string decode_child_output(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), n);
  return core::wide_to_utf8(wide);
}

void start_detached(const std::vector<std::string>& args, const DetachedOptions& options) {
  Creation creation = creation_for(args);
  creation.working_directory = options.working_directory;
  creation.run_as = options.run_as;
  StdHandles own{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  if (options.share_standard_streams) {
    creation.flags = CREATE_NO_WINDOW;
    creation.std_handles = &own;
  } else {
    creation.flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  }
  const PROCESS_INFORMATION pi = create_process(creation);
  // Nothing waits for a detached program: both handles go at once.
  KernelHandle process(pi.hProcess);
  KernelHandle thread(pi.hThread);
}

}  // namespace orvelle::platform
