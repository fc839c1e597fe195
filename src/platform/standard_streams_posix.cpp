#include "platform/standard_streams.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace orvelle::platform {
namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void write_standard_output(std::string_view bytes) { write_all(1, bytes); }
void write_standard_error(std::string_view bytes) { write_all(2, bytes); }

}  // namespace orvelle::platform

namespace orvelle::platform {

void use_utf8_console_output() {}

bool standard_output_is_terminal() { return ::isatty(1) == 1; }

}  // namespace orvelle::platform

namespace orvelle::platform {

std::optional<std::string> read_standard_input_secret_line(std::string_view prompt) {
  termios saved{};
  const bool terminal = ::isatty(0) == 1 && ::tcgetattr(0, &saved) == 0;
  if (terminal) {
    write_standard_error(prompt);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(0, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (terminal) {
    ::tcsetattr(0, TCSAFLUSH, &saved);
    write_standard_error("\n");
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace orvelle::platform
