#include "platform/file_move.h"

#include <windows.h>

#include <string>

#include "core/path_text.h"
#include "core/utf.h"

namespace orvelle::platform {
namespace {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text = (n != 0 && buffer != nullptr) ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  return core::wide_to_utf8(text) + " (" + std::to_string(code) + ")";
}

}  // namespace

void move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    throw FileMoveError("cannot rename " + core::path_to_utf8(from) + " to " + core::path_to_utf8(to) + ": " +
                        system_message(error));
  }
}

}  // namespace orvelle::platform
