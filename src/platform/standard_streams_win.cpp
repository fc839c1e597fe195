#include "platform/standard_streams.h"

#include <windows.h>

#include <string>

#include "core/utf.h"

namespace orvelle::platform {
namespace {

void write_all(DWORD which, std::string_view bytes) {
  const HANDLE h = GetStdHandle(which);
  if (!h || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace

void write_standard_output(std::string_view bytes) { write_all(STD_OUTPUT_HANDLE, bytes); }
void write_standard_error(std::string_view bytes) { write_all(STD_ERROR_HANDLE, bytes); }

}  // namespace orvelle::platform

namespace orvelle::platform {

void use_utf8_console_output() { SetConsoleOutputCP(CP_UTF8); }

bool standard_output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace orvelle::platform

namespace orvelle::platform {
namespace {

// A console delivers what was typed as UTF-16 whatever the code page; without echo the
// typed key never appears on screen.
std::optional<std::string> read_console_line(HANDLE in, DWORD saved_mode, std::string_view prompt) {
  write_standard_error(prompt);
  SetConsoleMode(in, (saved_mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::wstring line;
  bool any = false;
  for (;;) {
    wchar_t c = 0;
    DWORD read = 0;
    if (!ReadConsoleW(in, &c, 1, &read, nullptr) || read == 0) break;
    any = true;
    if (c == L'\n') break;
    if (c != L'\r') line += c;
  }
  SetConsoleMode(in, saved_mode);
  write_standard_error("\n");
  if (!any) return std::nullopt;
  return core::wide_to_utf8(line);
}

std::optional<std::string> read_pipe_line(HANDLE in) {
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    DWORD read = 0;
    if (!ReadFile(in, &c, 1, &read, nullptr) || read == 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> read_standard_input_secret_line(std::string_view prompt) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!in || in == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) return read_console_line(in, mode, prompt);
  return read_pipe_line(in);
}

}  // namespace orvelle::platform
