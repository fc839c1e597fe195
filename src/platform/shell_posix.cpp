#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/environment_lock_posix.h"

extern char** environ;

namespace orvelle::platform {

void broadcast_environment_change() {}

bool open_url_in_browser(const std::string& url) {
  // A shell starts xdg-open in the background and exits at once: we wait only for the shell,
  // and xdg-open, orphaned, is reaped by init instead of lingering as our zombie. The address
  // reaches it as a positional parameter, never as shell text.
  static constexpr char SCRIPT[] =
      "command -v xdg-open >/dev/null 2>&1 || exit 127\n"
      "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &\n";
  char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),        const_cast<char*>(SCRIPT),
                        const_cast<char*>("sh"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  {
    // The child's environment is copied from environ, which another thread may be changing.
    std::lock_guard lock(environment_mutex());
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool is_user_an_admin() { return geteuid() == 0; }

bool shell_execute_runas(const core::FilePath&, const std::string&, int) { return false; }

DpiAwarenessFunction set_dpi_awareness() { return DpiAwarenessFunction::none; }

}  // namespace orvelle::platform
