#include "platform/atomic_file.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "core/path_text.h"
#include "core/utf.h"
#include "platform/win32_error_text.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const fs::path& file, DWORD error) {
  throw FileReplaceError(what + " " + core::path_to_utf8(file) + ": " + win32_error_text(error));
}

fs::path temporary_name_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() /
         (target.filename().wstring() + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(counter++));
}

}  // namespace

void replace_file_atomically(const fs::path& target, std::string_view bytes) {
  // Windows refuses to replace a read-only file; say so before writing anything, which also
  // holds where the rename alone would not check it (Wine).
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail("cannot replace the read-only file", target, ERROR_ACCESS_DENIED);
  }

  fs::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = temporary_name_beside(target);
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      fail("cannot create", temp, GetLastError());
    }
  }
  if (file == INVALID_HANDLE_VALUE) fail("cannot create", temp, ERROR_FILE_EXISTS);

  try {
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) fail("cannot write", temp, GetLastError());
      bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file)) fail("cannot flush", temp, GetLastError());
    const HANDLE done = file;
    file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(done)) fail("cannot close", temp, GetLastError());
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      fail("cannot replace", target, GetLastError());
    }
  } catch (...) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temp.c_str());
    throw;
  }
}

}  // namespace orvelle::platform
